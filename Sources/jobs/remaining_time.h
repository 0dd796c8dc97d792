#pragma once
// The time text of a job's progress and summary, shared by the console line, the
// progress dialog and the completion box: h:mm:ss, with "1 day " or "d days " in
// front from a day on.

#include <QString>

QString remaining_time_text(int estimateSeconds);
