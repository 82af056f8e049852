#pragma once
// How long a test waits for something that comes at once on an idle
// machine (a peer's port, a recorded request, a window that closes). Only a
// hang goes past it: a busy machine running the sanitizer build takes
// seconds for what takes milliseconds otherwise.
constexpr int kHangMs = 60000;
