#pragma once
#include <functional>

// Ends the program: every event loop, modal ones included, returns and the program exits.
namespace program {
void end();
// Tests replace the ending with their own action.
void setEndHandler(std::function<void()> handler);
} // namespace program
