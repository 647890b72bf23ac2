#pragma once

// wxWidgets for the GUI tests: the toolkit starts once per test program,
// when the first test runs (listing the tests needs no display), and every
// window test gets a fresh top-level frame to put its controls in.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <functional>

namespace vtest {

// Lets the toolkit handle everything that is pending: layout, size and
// paint events, deferred deletions.
void ProcessPendingEvents();

// The toolkit lays windows out asynchronously: handles events until the
// condition holds or about two seconds have passed, and answers the
// condition's last value.
bool ProcessEventsUntil(const std::function<bool()>& condition);

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    wxFrame* frame = nullptr;
};

} // namespace vtest
