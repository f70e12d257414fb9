// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/language.h"

#include <clocale>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZORV_NLS
#include <libintl.h>
#endif

namespace platform {

std::string locale_folder()
{
    // Beside the program: bin/../share/locale holds the installed catalogues, and the build's
    // own for the tests, which run from the build's bin folder.
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) {
        std::string path(self, size_t(n));
        const size_t slash = path.rfind('/');
        const std::string folder = path.substr(0, slash == std::string::npos ? 0 : slash) + "/../share/locale";
        struct stat st;
        if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return folder;
    }
    return ZORV_LOCALEDIR;
}

void use_users_language(const std::string& folder)
{
    // Messages and characters only: LC_TIME would give the clock its month names in the
    // user's language, and LC_NUMERIC would make "14.070" read as 14 where a comma is the
    // decimal sign. A locale the system lacks leaves "C", so English.
    setlocale(LC_MESSAGES, "");
    setlocale(LC_CTYPE, "");
#ifdef ZORV_NLS
    // A damaged catalogue is never read: a folder with none in it gives English.
    const std::string where = folder.empty() ? locale_folder() : folder;
    bindtextdomain(TEXT_DOMAIN, (catalogues_whole(where) ? where : where + "/nonexistent").c_str());
    // The window draws UTF-8 whatever the locale's own character set.
    bind_textdomain_codeset(TEXT_DOMAIN, "UTF-8");
    textdomain(TEXT_DOMAIN);
#else
    (void)folder;
#endif
}

} // namespace platform
