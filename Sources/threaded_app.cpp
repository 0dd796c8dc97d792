#include "threaded_app.h"

threaded_app::threaded_app(QObject* parent) : QObject(parent) {}
threaded_app::~threaded_app() = default;
bool threaded_app::write_config(const QString&) { return false; }
void threaded_app::start() { emit finish(); }
void threaded_app::child_finished() {}
void threaded_app::report_failure(const QString&) {}
