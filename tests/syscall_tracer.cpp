#include "syscall_tracer.h"

#include <cerrno>
#include <csignal>

#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int SYSCALL_STOP = SIGTRAP | 0x80; // as PTRACE_O_TRACESYSGOOD marks them
constexpr int EXEC_STOP = SIGTRAP | (PTRACE_EVENT_EXEC << 8);

bool syscall_info(pid_t pid, __ptrace_syscall_info &info)
{
    return ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0;
}

// Waits for the child's next stop without taking an end from the harness,
// which waits for that itself. The stop's status, or -1 once it has ended.
int next_stop(pid_t pid)
{
    siginfo_t state{};
    if (waitid(P_PID, static_cast<id_t>(pid), &state, WEXITED | WSTOPPED | WNOWAIT) != 0 ||
        state.si_code == CLD_EXITED || state.si_code == CLD_KILLED || state.si_code == CLD_DUMPED) {
        return -1;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFSTOPPED(status) ? status : -1;
}

// Runs the child to the end of the call it is entering.
bool finish_call(pid_t pid)
{
    __ptrace_syscall_info info{};
    return ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) == 0 && next_stop(pid) >> 8 == SYSCALL_STOP &&
           syscall_info(pid, info) && info.op == PTRACE_SYSCALL_INFO_EXIT;
}

// The call the child is entering is made as no call at all, and the value
// it returns is error's.
#if defined(__x86_64__)
bool skip_call(pid_t pid)
{
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) {
        return false;
    }
    regs.orig_rax = static_cast<unsigned long long>(-1);
    return ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0;
}

bool set_return(pid_t pid, long value)
{
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) {
        return false;
    }
    regs.rax = static_cast<unsigned long long>(value);
    return ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0;
}
#elif defined(__aarch64__)
bool skip_call(pid_t pid)
{
    int number = -1;
    iovec io{&number, sizeof number};
    return ptrace(PTRACE_SETREGSET, pid, NT_ARM_SYSTEM_CALL, &io) == 0;
}

bool set_return(pid_t pid, long value)
{
    user_regs_struct regs{};
    iovec io{&regs, sizeof regs};
    if (ptrace(PTRACE_GETREGSET, pid, NT_PRSTATUS, &io) != 0) {
        return false;
    }
    regs.regs[0] = static_cast<unsigned long long>(value);
    return ptrace(PTRACE_SETREGSET, pid, NT_PRSTATUS, &io) == 0;
}
#else
bool skip_call(pid_t /*pid*/)
{
    return false;
}

bool set_return(pid_t /*pid*/, long /*value*/)
{
    return false;
}
#endif

} // namespace

bool trace_start(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
        return false;
    }
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    return ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) == 0;
}

long next_call(pid_t pid)
{
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0) {
            return -1;
        }
        deliver = 0;
        const int status = next_stop(pid);
        if (status < 0) {
            return -1;
        }
        __ptrace_syscall_info info{};
        if (status >> 8 == SYSCALL_STOP && syscall_info(pid, info) && info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            return static_cast<long>(info.entry.nr);
        }
        // Past the end of a call, or of the exec itself; any other stop is a
        // signal on its way to the child, and it goes on its way.
        if (status >> 8 != SYSCALL_STOP && status >> 8 != EXEC_STOP) {
            deliver = WSTOPSIG(status);
        }
    }
}

std::string opened_path(pid_t pid)
{
    __ptrace_syscall_info info{};
    if (!syscall_info(pid, info) || info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_openat) {
        return "";
    }
    // Enough for the names the tests give; a longer one is only cut short.
    char text[256] = {};
    const iovec local{text, sizeof text - 1};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the child
    const iovec remote{reinterpret_cast<void *>(info.entry.args[1]), sizeof text - 1};
    if (process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0) {
        return "";
    }
    return text;
}

bool can_fail_calls()
{
#if defined(__x86_64__) || defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

bool fail_call(pid_t pid, int error)
{
    return skip_call(pid) && finish_call(pid) && set_return(pid, -error);
}

void let_go(pid_t pid)
{
    (void)ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
}
