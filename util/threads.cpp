#include "util/threads.h"

namespace zorv {

guard_lock::guard_lock(pthread_mutex_t* m, int t) : mutex(m), tag(t)
{
    pthread_mutex_lock(mutex);
}

guard_lock::~guard_lock()
{
    pthread_mutex_unlock(mutex);
}

} // namespace zorv
