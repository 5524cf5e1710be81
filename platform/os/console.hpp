#pragma once

// The process's text console: its standard input and output, and the requests to stop that
// reach a console program from outside (an interrupt from the terminal, a termination request
// from a service manager). They stand for closing the console window of the system the
// program came from.
//
// InstallStopRequestHandler takes over SIGINT, SIGTERM and SIGHUP (a closed terminal), except
// those the process was started with ignored (`nohup`, a shell's background job); the
// handler only records the request (an atomic flag), so nothing unsafe runs inside it. The
// program polls StopRequested. It also ignores SIGPIPE: a write to a closed pipe (an output
// piped into a program that has ended) fails with an error instead of ending the process.
// The handler stays until the process ends, so a second request during the shut-down is not
// fatal either. Reads and writes return counts; failures return -1. Any thread.

#include <cstddef>
#include <cstdint>

namespace platform {

// Installs the handler; true when every signal was taken or left ignored as found.
bool InstallStopRequestHandler();
// Unblocks SIGINT, SIGTERM and SIGHUP for the calling thread (a process started with them
// blocked would never see a stop request); one that arrived while blocked is taken now, by
// the handler when it is installed.
void UnblockStopSignals();

// Standard input, output and error that the process was started without are opened on
// /dev/null, so that the first files the process opens do not take descriptors 0 to 2 (its
// console would then read or write them). Called by the first static initialiser.
void OpenMissingStandardDescriptors();

// A program's own first moments: the process's first static initialiser (the memory
// start-up) calls this when the program defines it (C linkage, weak here); only the program
// (not every test that links the libraries) takes the stop requests from its first moment on.
extern "C" void SimProgramEarlyStart() __attribute__((weak));
// Puts the previous handlers back.
void RemoveStopRequestHandler();
// Whether a stop request arrived since the handler was installed (or the flag was cleared).
bool StopRequested();
void ClearStopRequest();

// Reads what standard input has, up to `capacity` bytes, waiting at most `timeoutMs`: the
// byte count, 0 when nothing arrived in time, -1 at the end of the input or on an error.
int64_t ReadStandardInput(char* buffer, size_t capacity, uint32_t timeoutMs);
// Writes all `length` bytes to standard output (retrying short writes). False on an error.
bool WriteStandardOutput(const char* text, size_t length);
// The same to standard error (what a user must see: fatal errors and warnings).
bool WriteStandardError(const char* text, size_t length);

}  // namespace platform
