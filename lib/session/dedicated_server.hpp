#pragma once

// The dedicated server's start: until the network session exists this is its least form. It
// reads the server configuration (host name, time stamps of the report, the console log file),
// writes the console banner (product title and version; the port only once a session listens)
// and, when `pid=` was given, this process's id to that
// file (the shut-down order deletes it), and starts the first mission of its "Missions" list.
//
// Main thread only.

#include <string>

// Creates the dedicated server from the configuration at `serverConfig` with `mode` (2 for a
// dedicated start). A missing or broken configuration is reported and the defaults are used.
void CreateDedicatedServer(const std::string& serverConfig, int mode);
// Reads the server configuration at `path` (the operator's own file): the host name, the first
// mission of "Missions", the console's "logFile" and the report's "timeStampFormat". A missing
// or broken file is reported and leaves the defaults.
void ReadServerConfig(const std::string& path);
// The banner line: with the port once something listens on it, else the line that says the
// server waits without a network session.
std::string DedicatedServerBanner(int port, bool listening);
// The console log's file name for report instance `instance` (1 the report itself, 2 its "_2"
// sibling, ...): "server.log" is "server_2.log" for the second instance.
std::string ConsoleLogFileName(const std::string& name, int instance);
// Selects the mission of `folderName` (mission, ".", world) in the multiplayer missions folder,
// loads its "Mission" section into the current template and hands that to the world. Failures
// are reported; the server keeps running.
bool StartServerMission(const std::string& folderName);
// The "template" of the first entry of the configuration's "Missions"; empty when none.
const std::string& DedicatedServerFirstMission();
// The host name the configuration gave ("hostname"); empty when none.
const std::string& DedicatedServerHostName();
