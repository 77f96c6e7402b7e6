#pragma once
// Shared by the screenshot tool's files: each window area adds its pictures with
// one registration, and the tool runs them in name order after the main sequence.

#include <QString>
#include <functional>

class QWidget;

namespace norix {

class TAppContext;
class TMainForm;

struct TShotEnv {
    TAppContext& ctx;
    TMainForm& main;
};

/// Renders `w` (shown first) to OUT_DIR/name.png.
void Save(QWidget& w, const QString& name);
/// Processes events until `done` or `ms` milliseconds have passed.
void Wait(const std::function<bool()>& done, int ms);
/// Adds a group of screenshots; returns true so it can initialise a static.
bool RegisterShots(const char* name, std::function<void(TShotEnv&)> shoot);
/// Runs the registered groups in name order.
void RunRegisteredShots(TShotEnv& env);

} // namespace norix
