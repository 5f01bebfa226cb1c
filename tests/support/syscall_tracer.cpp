#include "syscall_tracer.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

#include <elf.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int SYSCALL_STOP = SIGTRAP | 0x80; // as PTRACE_O_TRACESYSGOOD marks them
constexpr int EXEC_STOP = SIGTRAP | (PTRACE_EVENT_EXEC << 8);
constexpr int OPEN_STOP = SIGTRAP | (PTRACE_EVENT_SECCOMP << 8);

#if defined(__x86_64__)
constexpr unsigned TRACED_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned TRACED_ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned TRACED_ARCH = 0; // not known here: no tracing
#endif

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

// The path that the openat(2) the child is stopped in names.
std::string opened_path(pid_t pid)
{
    __ptrace_syscall_info info{};
    if (!syscall_info(pid, info) || info.op != PTRACE_SYSCALL_INFO_SECCOMP || info.seccomp.nr != SYS_openat) {
        return "";
    }
    // Enough for the names the tests give; a longer one is only cut short.
    char text[256] = {};
    const iovec local{text, sizeof text - 1};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the child
    const iovec remote{reinterpret_cast<void *>(info.seccomp.args[1]), sizeof text - 1};
    if (process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0) {
        return "";
    }
    return text;
}

} // namespace

void become_traced()
{
    // Every openat of this processor's own calls stops for the tracer; all
    // else runs on.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TRACED_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    if (TRACED_ARCH == 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
        _exit(125);
    }
}

bool trace_start(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
        return false;
    }
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL;
    return ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) == 0;
}

bool run_to_open(pid_t pid, const std::string &path)
{
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_CONT, pid, nullptr, deliver) != 0) {
            return false;
        }
        deliver = 0;
        const int status = next_stop(pid);
        if (status < 0) {
            return false;
        }
        if (status >> 8 == OPEN_STOP && opened_path(pid) == path) {
            return finish_call(pid);
        }
        if (status >> 8 != OPEN_STOP && status >> 8 != EXEC_STOP) {
            deliver = WSTOPSIG(status);
        }
    }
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
        // Past the end of a call, into an openat, or out of the exec; any
        // other stop is a signal on its way to the child, which goes on.
        if (status >> 8 != SYSCALL_STOP && status >> 8 != OPEN_STOP && status >> 8 != EXEC_STOP) {
            deliver = WSTOPSIG(status);
        }
    }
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

void run_on(pid_t pid)
{
    // Not let go: without its tracer, each openat would fail.
    int deliver = 0;
    while (ptrace(PTRACE_CONT, pid, nullptr, deliver) == 0) {
        const int status = next_stop(pid);
        if (status < 0) {
            return;
        }
        deliver =
            status >> 8 == OPEN_STOP || status >> 8 == EXEC_STOP || status >> 8 == SYSCALL_STOP ? 0 : WSTOPSIG(status);
    }
}
