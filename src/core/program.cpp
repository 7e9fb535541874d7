/*
 * Ends the program by an installed handler when one is set, else by QCoreApplication::exit(0).
 */
#include "program.h"
#include <QCoreApplication>

namespace program {
namespace {
std::function<void()> g_handler;
}

void end()
{
    if (g_handler) {
        g_handler();
        return;
    }
    QCoreApplication::exit(0);
}

void setEndHandler(std::function<void()> handler)
{
    g_handler = std::move(handler);
}

} // namespace program
