// Stops a program at each system call it makes, through ptrace(2), to end
// it there by a kill or a signal, or to make that one call fail. The
// program is one that start_program began with become_traced as its
// run_options::in_child. Linux only.
#ifndef SKEWDISK_TESTS_SYSCALL_TRACER_H
#define SKEWDISK_TESTS_SYSCALL_TRACER_H

#include <string>

#include <sys/types.h>

// Run in the child before it starts the program: it waits for the tracer,
// and stops for it at each openat(2), so that the tracer can pass over the
// program's start at full speed. Ends the child with status 125 when it
// cannot be traced.
void become_traced();

// Waits for the child to stop before it starts the program. False when it
// could not be traced here (ptrace or seccomp refused, as in some sandboxes).
bool trace_start(pid_t pid);

// Runs the child on until it has opened path. False if it ended first.
bool run_to_open(pid_t pid, const std::string &path);

// Runs the child on to the next system call it enters, and stops it there
// before the call is made. The call's number, or -1 once the child has
// ended (it is left to be waited for).
long next_call(pid_t pid);

// Makes the call the child is entering fail with error, without making it.
bool fail_call(pid_t pid, int error);

// Whether fail_call works on this processor.
bool can_fail_calls();

// Runs the child on to its end, no longer stopped at each call; a signal
// sent to it while it was stopped arrives as it makes its call.
void run_on(pid_t pid);

#endif
