#pragma once

// The radio's services over a world: its time acceleration, "enableSentences" and session
// mode, its global channel, and its chat list, which shows each radio sentence (in the
// dedicated server, which has none, the sentence goes to the report). Installed while the world
// lives.
//
// Main thread only.

class World;

void InstallWorldRadioServices(World& world);
// Takes the world's services back while they are installed.
void RemoveWorldRadioServices(World& world);
