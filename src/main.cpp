#include "windows.h"

#include <QApplication>
#include <csignal>

int main(int argc, char **argv)
{
    // Beyond a file-size limit a write fails and the program says so, instead of ending.
    std::signal(SIGXFSZ, SIG_IGN);
    beforeApplication();
    QApplication app(argc, argv);
    return runProgram(app);
}
