#include "remaining_time.h"

QString remaining_time_text(int estimate)
{
    const int days = estimate / 86400;
    const int r = estimate % 86400;
    const int hours = r / 3600;
    const int r2 = r % 3600;
    const int minutes = r2 / 60;
    const int seconds = r2 % 60;
    QString text;
    if (days != 0)
        text = QString::number(days) + " Days ";
    return text + QString("%1:%2:%3").arg(hours).arg(minutes).arg(seconds);
}
