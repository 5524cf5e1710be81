#pragma once

// The states every command machine ends in: "Succeed" and "Failed" report the end of the
// command to the group on entry; their check finishes the machine so that the command is
// popped in the same update. The context is the subgroup's AISubgroupContext.
void CommandStateSucceeded(void* context);
void CommandStateFailed(void* context);
void CommandStateFinish(void* context);
