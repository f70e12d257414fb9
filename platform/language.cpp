// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/language.h"

#include <string>

#ifdef ZORV_NLS
#include <libintl.h>
#endif

namespace platform {

const char* translated(const char* english)
{
#ifdef ZORV_NLS
    // The domain named, not the process's default: a library or a test may have set another.
    // An empty text is the catalogue's header: it stays empty.
    // A damaged catalogue (one cut short) can give an empty text for a real one: English then.
    if (english && *english) {
        const char* found = dgettext(TEXT_DOMAIN, english);
        return found && *found ? found : english;
    }
#endif
    return english ? english : "";
}

const char* translated(const char* context, const char* english)
{
#ifdef ZORV_NLS
    // As gettext's own pgettext: the context and the text, joined by EOT, are the key; the
    // text itself where the catalogue has no entry.
    if (context && english && *english) {
        const std::string key = std::string(context) + '\004' + english;
        const char* found = dgettext(TEXT_DOMAIN, key.c_str());
        if (found && found != key.c_str() && *found)
            return found;
    }
#else
    (void)context;
#endif
    return english ? english : "";
}

} // namespace platform
