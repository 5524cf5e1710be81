#pragma once

// The dedicated server's start. It reads the server configuration (host name, time stamps of
// the report, the console log file), writes, when `pid=` was given, this process's id to that
// file (the shut-down order deletes it), creates the session (StartDedicatedServer: the
// network manager makes the server, which loads the configuration) with the console banner
// naming its port; the session's flow then plays the missions of its "Missions" list.
//
// Main thread only.

#include <string>
#include <vector>

#include "mission/mission_player_role.hpp"

// Creates the dedicated server from the configuration at `serverConfig` with `mode` (2 for a
// dedicated start). A missing or broken configuration is reported and the defaults are used.
void CreateDedicatedServer(const std::string& serverConfig, int mode);
// Reads the server configuration at `path` (the operator's own file): the host name, the first
// mission of "Missions", the console's "logFile" and the report's "timeStampFormat". A missing
// or broken file is reported and leaves the defaults.
void ReadServerConfig(const std::string& path);
// The banner line: with the port the session listens on, else the line that says the server
// could not be created on the port.
std::string DedicatedServerBanner(int port, bool listening);
// Creates the session of a dedicated server through the network manager (its password and
// "maxPlayers", 64 by default, from the configuration; the transport gets one slot more) and
// writes the banner. False when no server could be created.
bool StartDedicatedServer(int session, const std::string& configPath);
// The console log's file name for report instance `instance` (1 the report itself, 2 its "_2"
// sibling, ...): "server.log" is "server_2.log" for the second instance.
std::string ConsoleLogFileName(const std::string& name, int instance);
// Selects the mission of `folderName` (mission, ".", world) in the multiplayer missions folder,
// loads its "Mission" section into the current template and hands that to the world. Failures
// are reported; the server keeps running.
bool StartServerMission(const std::string& folderName,
                        const std::vector<MissionPlayerRole>& roles = std::vector<MissionPlayerRole>());
// Its two halves: the mission selected and its template loaded; the loaded mission started on
// its island, with the session's roles (a held role's unit is its player's).
bool LoadServerMission(const std::string& folderName);
bool StartLoadedServerMission(const std::string& folderName,
                              const std::vector<MissionPlayerRole>& roles = std::vector<MissionPlayerRole>());
// The "template" of the first entry of the configuration's "Missions"; empty when none.
const std::string& DedicatedServerFirstMission();
// The host name the configuration gave ("hostname"); empty when none.
const std::string& DedicatedServerHostName();
