#pragma once
// What the benchmarks share: the clock and CPU figures, child processes measured with wait4, an
// event loop run to a condition, sample files, the servers (pyftpdlib and vsftpd on 127.0.0.1),
// the program's profile and the peers' command lines.

#include <QProcess>
#include <QString>

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr const char* kUser = "anna";
constexpr const char* kPassword = "s3cret";
constexpr std::int64_t kMiB = 1 << 20;

// Seconds on the steady clock.
double Now();
// User and system seconds of a resource count, and the system seconds alone.
double CpuSeconds(const rusage& r);
double SystemSeconds(const rusage& r);
// Runs the event queue until `done`; false when `timeoutMs` passed first.
bool RunUntil(const std::function<bool()>& done, int timeoutMs);
// `size` bytes of a fixed pseudo-random sequence (nothing compresses or repeats).
bool MakeFile(const std::string& path, std::int64_t size);
// -1 when the file is missing.
std::int64_t FileSize(const std::string& path);
// A folder for the files of a run that holds `bytes`: shared memory when it has room, so that
// the disk's write-back of earlier uploads does not slow a later one at random; else /tmp.
QString ScratchFolder(std::int64_t bytes);
// Prints the first lines of a file (a child's messages), indented, after `what`.
void ShowFile(const std::string& what, const std::string& path);
// Removes everything inside `folder` and leaves it empty.
void EmptyFolder(const std::string& folder);

// Waits (at most a minute) until few connections of this host are in TIME_WAIT. Every data
// connection leaves one on the client's port for a minute; many runs in a row would use up the
// local ports, and every client's listening socket would then cost the kernel a long search.
void WaitForFreePorts();

// Wall time and CPU seconds of one run.
struct Figures {
    double seconds = 0;
    double cpu = 0;
    bool ok = false;
    double system = 0;     // the part of cpu spent in the kernel
    long peakKiB = 0;      // peak resident memory
    double serverCpu = -1; // CPU seconds of the server for the run, -1 unknown (WithServerCpu)
};

// Runs `argv` with `env` added, standard output and error sent to the files given (/dev/null
// when empty), waits at most `timeoutSeconds` (then kills it: not ok) and measures it with wait4,
// so its children's figures are counted too once it has waited for them.
Figures RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 double timeoutSeconds, const std::string& stdoutFile = {},
                 const std::string& stderrFile = {});

// Figures of several rounds; the median of each figure, so one disturbed round on a busy machine
// does not decide.
struct Rounds {
    std::vector<Figures> runs;
    void Add(const Figures& f) { runs.push_back(f); }
    // Each figure's own median; ok when every round was.
    Figures Median() const;
    // The median of the rounds' ratios of wall times (or CPU seconds) against `other`, taken
    // round by round, so the machine's slower and faster spells fall on both sides of each ratio.
    double MedianRatio(const Rounds& other, bool cpu = false) const;
    // The rounds' ratios of wall times against `other`, in the order of the rounds ("1.02 0.97").
    std::string Ratios(const Rounds& other) const;
};

double Median(std::vector<double> values);

// An FTP server for a benchmark, on 127.0.0.1 with a free port, serving a folder of the
// benchmark's scratch folder; stopped when destroyed.
class BenchServer {
  public:
    virtual ~BenchServer() = default;
    virtual std::string Name() const = 0;
    virtual std::uint16_t Port() const = 0;
    virtual std::string User() const = 0;
    virtual std::string Password() const = 0;
    // The served folder as the benchmark sees it.
    virtual std::string Root() const = 0;
    // The absolute remote path of `name` in the served folder.
    virtual std::string RemotePath(const std::string& name) const { return "/" + name; }
    // The process that does all of the server's work, -1 when it has more (vsftpd's sessions are
    // processes of their own, which it does not always wait for).
    virtual pid_t ProcessId() const { return -1; }
};

// Runs `run` and notes in its figures the CPU seconds the server spent meanwhile: what no client
// can go below, however little it costs itself.
Figures WithServerCpu(const BenchServer& server, const std::function<Figures()>& run);
// The server's CPU seconds of a run, "-" when unknown.
std::string ServerCpuText(const Figures& f);

// The test suite's pyftpdlib handler on 127.0.0.1 with an ephemeral port, serving `root`.
class Server : public BenchServer {
  public:
    // readLimit: bytes a second the server reads from a data connection, 0 for no limit. With
    // `tlsPem` (certificate and key) it is an FTPS server that requires TLS.
    bool Start(const QString& root, int readLimit = 0, const QString& tlsPem = {});
    ~Server() override;
    std::string Name() const override { return "pyftpdlib"; }
    std::uint16_t Port() const override { return port_; }
    std::string User() const override { return kUser; }
    std::string Password() const override { return kPassword; }
    std::string Root() const override { return root_; }
    pid_t ProcessId() const override { return static_cast<pid_t>(process_.processId()); }

  private:
    QProcess process_;
    std::uint16_t port_ = 0;
    std::string root_;
};

// vsftpd in the foreground on 127.0.0.1: anonymous login with upload, folder creation, rename and
// delete, active and passive mode, no TLS, its configuration in `folder` and nothing read from
// /etc. Started by root it runs as it does on a real host: a privileged parent, the session as
// the user "ftp" locked (chroot) into `folder`/root; else as the user who started it, unlocked.
// The served folders' files must be writable by "ftp" (the benchmarks run with umask 0).
class Vsftpd : public BenchServer {
  public:
    // With `protocolLog` every command and reply goes to `folder`/vsftpd.log.
    bool Start(const std::string& folder, bool protocolLog = false);
    ~Vsftpd() override;
    std::string Name() const override { return "vsftpd"; }
    std::uint16_t Port() const override { return port_; }
    std::string User() const override { return "anonymous"; }
    std::string Password() const override { return "guest"; }
    std::string Root() const override { return folder_ + "/root"; }
    std::string LogFile() const { return folder_ + "/vsftpd.log"; }
    std::string RemotePath(const std::string& name) const override {
        return (locked_ ? "/" : Root() + "/") + name;
    }

  private:
    bool locked_ = false;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string folder_;
};

// "pyftpdlib" and "vsftpd" started on a folder of `scratch` each; a server that cannot start is
// reported and left out.
std::vector<std::unique_ptr<BenchServer>> StartServers(const std::string& scratch);

// The program's settings and profile "bench" in `home`, the password sealed as the program will
// unseal it (the machine key comes from the same XDG_CONFIG_HOME, set by PrepareHome).
struct ProfileOptions {
    int policy = 3;                                 // [Preferences] SameFileExist
    std::string folder;                             // [User] DefaultDir
    std::map<std::string, std::string> preferences; // further [Preferences] keys
    bool makeDir = false;                           // [Default] MakeDir of wendup.ini
};
void WriteProfile(const std::string& home, const BenchServer& server, const ProfileOptions& o);

// Folders under `base` for the program's home, its XDG folders and the peers' HOME, and this
// process's XDG_CONFIG_HOME pointed at the program's, so a sealed password matches.
void PrepareHome(const std::string& base);
// The environment of the program under `base`: no run logs, settings or notifications of the
// user's own desktop; its run logs under `base`/state/wendup.
std::vector<std::string> ProgramEnv(const std::string& base);
// The environment of a peer: HOME under `base`, so no rc file of the user's changes it and no
// state is written to the user's home.
std::vector<std::string> PeerEnv(const std::string& base);
// "user,password" and the server's port for lftp's -u and -p.
std::vector<std::string> LftpArgs(const BenchServer& server, const std::string& script);
// ftp://user:password@127.0.0.1:port/path
std::string FtpUrl(const BenchServer& server, const std::string& path);
// ncftpput with the server's login, active mode, the rest appended.
std::vector<std::string> NcftpputArgs(const BenchServer& server);

// Whether the bench was asked to be quick ("quick" among the arguments), and a number given as
// "name=value" among them, else `fallback`.
bool QuickRun(int argc, char** argv);
long long Argument(int argc, char** argv, const std::string& name, long long fallback);
