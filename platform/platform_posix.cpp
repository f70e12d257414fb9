// The platform seam over POSIX: $HOME, /dev, CLOCK_REALTIME.

#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

// Makes the per-user data folder, lists serial ports by name and reads or waits on the clock, with
// no state shared between calls. A folder that can't be had comes back as an empty string, an
// unreadable listing as an empty list.
std::string data_folder(const std::string& name)
{
    const char* home = getenv("HOME");
    if (!home || !*home)
        return "";
    std::string path = home;
    if (path.back() != '/')
        path += '/';
    path += name + '/';
    if (mkdir(path.c_str(), 0777) != 0) {
        struct stat st;
        // An existing directory, or a link to one, is accepted; errno is tested first because stat
        // may overwrite it.
        if (errno != EEXIST || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return "";
    }
    return path;
}

std::string serial_port_folder()
{
    return "/dev";
}

std::vector<std::string> serial_port_candidates(const std::string& folder)
{
    // Names under which Linux drivers create serial ports.
    static const char* const prefixes[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "rfcomm"};
    std::vector<std::string> found;
    DIR* d = opendir(folder.c_str());
    if (!d)
        return found;
    while (const dirent* e = readdir(d)) {
        for (const char* p : prefixes) {
            // Only the start of the name counts, so "ttyUSB0" matches without the port being
            // opened.
            if (strncmp(e->d_name, p, strlen(p)) == 0) {
                found.push_back(folder + "/" + e->d_name);
                break;
            }
        }
    }
    closedir(d);
    return found;
}

UtcTime utc_time()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return UtcTime{static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec)};
}

void sleep_ms(uint32_t ms)
{
    // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below one second.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal leaves the unslept time in `left`, so the retry doesn't start over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace platform
