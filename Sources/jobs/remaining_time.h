#pragma once
// The remaining-time text of a job's progress, shared by the console line and the
// progress dialog: "[d Days ]h:m:s", plain decimal without leading zeros.

#include <QString>

QString remaining_time_text(int estimateSeconds);
