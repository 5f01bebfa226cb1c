// Stops a program at each system call it makes, through ptrace(2), to end
// it there by a kill or a signal, or to make that one call fail: a program
// that start_program began with run_options::traced set. Linux only.
#ifndef SKEWDISK_TESTS_SYSCALL_TRACER_H
#define SKEWDISK_TESTS_SYSCALL_TRACER_H

#include <string>

#include <sys/types.h>

// Waits for the traced child to stop before it starts the program. False
// when it could not be traced here (ptrace refused, as in some sandboxes).
bool trace_start(pid_t pid);

// Runs the child on to the next system call it enters, and stops it there
// before the call is made. The call's number, or -1 once the child has
// ended (it is left to be waited for).
long next_call(pid_t pid);

// The path the call the child is entering names, if it is an openat(2).
std::string opened_path(pid_t pid);

// Makes the call the child is entering fail with error, without making it.
// False where this processor's registers are not known here.
bool fail_call(pid_t pid, int error);

// Whether fail_call works on this processor.
bool can_fail_calls();

// Lets the child run on, no longer traced; a signal sent to it while it
// was stopped arrives as it runs its call.
void let_go(pid_t pid);

#endif
