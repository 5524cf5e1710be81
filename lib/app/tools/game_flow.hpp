#pragma once

// The game-flow entry points: the steps of the game flow that more than one place starts
// (hosting and joining a session, the outro and award of a campaign, the display openers, the
// transport server). They run on the main thread and return once the step is set up; the
// screens then run in the frame loop.
//
// They act through the network session and the user-interface layer. Until those exist the
// world has no current dialog, so hosting and joining do nothing, the award and the display openers open nothing and an outro answers false.

#include <cstdint>
#include <string>
#include <vector>

#include "config/strings/enum_names.hpp"
#include "core/strings/rstring.hpp"

class ControlsContainer;
class Display;
class ParamEntry;
class NetTranspServer;

// The mission end code.
enum EndMode : int32_t {
  EMContinue = 0,
  EMKilled = 1,
  EMLoser = 2,
  EMEnd1 = 3,
  EMEnd2 = 4,
  EMEnd3 = 5,
  EMEnd4 = 6,
  EMEnd5 = 7,
  EMEnd6 = 8,
};
// The name table of EndMode: "CONTINUE", "KILLED", "LOSER", "END1" .. "END6" (the world's save
// key "endMission", the script commands and the main menu's mission records use it).
const ValueNameEntry* GetEnumNames(EndMode);
// The name of `end` in that table; null for other values.
const char* EndModeName(int32_t end);
// The mission-file section an outro plays for `end`: "OutroLoose" for CONTINUE, KILLED and
// LOSER, "OutroWin" for END1 .. END6, null (nothing loaded) for other values.
const char* OutroSectionFor(int32_t end);

// The session description's mod list: the names joined with ";", at most 79 characters.
std::string SessionModList(const std::vector<std::string>& modNames);
// The global name of the session's temporary folder for a port: "Tmp%d".
std::string SessionTemporaryFolderName(int port);
// The session's version numbers (actual and required).
constexpr int32_t kSessionVersion = 160;
// The application magic of the session.
constexpr uint32_t kSessionMagic = 0x25252525;

// Makes the transport server of a hosted session through the installed creator; null without
// one or when the server cannot listen.
NetTranspServer* CDPInitServer(RStringCT sessionName, RStringCT password, int maxPlayers, int port,
                               const ParamEntry& networkConfig);
// The transport server's creator: the network library, which sits above this one, installs it
// at start-up. Returns the previous one.
using TransportServerCreator = NetTranspServer* (*)(RStringCT sessionName, RStringCT password, int maxPlayers,
                                                    int port, const ParamEntry& networkConfig);
TransportServerCreator SetTransportServerCreator(TransportServerCreator creator);
void CDPCreateServer();
void CDPCreateClient(RStringCT address, int port, RStringCT password);
void CDPCreateEditor(ControlsContainer* parent, bool firstMode, bool secondMode);
// Loads the outro section for `end` (CONTINUE and KILLED play as LOSER) into the mission
// template through the installed outro loader. True only once the world is initialised for the
// outro and its display opened, which needs the world's steps and the user-interface layer:
// until they exist the answer is false (as for an empty template), with the section loaded.
bool CDPCreateOutro(Display* parent, EndMode end);
// The outro loader: loads the named section of the current mission into the mission template
// and answers whether the template then holds anything. The mission library, which sits above
// this one, installs its loader at start-up; without it no outro loads. Returns the previous one.
using OutroSectionLoader = bool (*)(const char* section);
OutroSectionLoader SetOutroSectionLoader(OutroSectionLoader loader);
void CDPPlayAward(Display* parent, RStringCT name, const ParamEntry& awards);
void CDPCreateDisplaySingleMission(ControlsContainer* parent);
void CDPCreateDisplayCampaign(ControlsContainer* parent);
void CDPCreateDisplayIPAddress(ControlsContainer* parent);
