#include "profile_folders.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFolder = 0700;

// Makes `path` (and its missing parents) and leaves it a private folder of
// this user: never a link someone else put in its place.
bool MakePrivateFolder(const std::string& path, std::string& error) {
    if (g_mkdir_with_parents(path.c_str(), kPrivateFolder) != 0) {
        error = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info = {};
    bool ok = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    if (!ok)
        error = path + " is not a folder of this user";
    else if ((info.st_mode & 07777) != kPrivateFolder && fchmod(fd, kPrivateFolder) != 0) {
        error = "cannot make " + path + " private: " + std::strerror(errno);
        ok = false;
    }
    close(fd);
    return ok;
}

std::string Under(const char* base) {
    gchar* path = g_build_filename(base, kProgramName, nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

} // namespace

bool MakeProfileFolders(ProfileFolders& folders, std::string& error) {
    folders.data = Under(g_get_user_data_dir());
    folders.cache = Under(g_get_user_cache_dir());
    return MakePrivateFolder(folders.data, error) && MakePrivateFolder(folders.cache, error);
}
