#include "tests/support/gui_env.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <chrono>

namespace {

class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override { fl_open_display(); }
};

const auto *registered = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

} // namespace

namespace testsupport {

bool run_until(const std::function<bool()>& pred, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        Fl::wait(0.02);
    }
    return true;
}

void run_for(double seconds)
{
    run_until([] { return false; }, seconds);
}

} // namespace testsupport
