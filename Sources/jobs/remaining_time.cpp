/*
 * Formats a second count as unpadded hours and two-digit minutes and seconds, with a day count in
 * front when it is nonzero.
 */
#include "remaining_time.h"

QString remaining_time_text(int estimate)
{
    const int days = estimate / 86400;
    const int r = estimate % 86400;
    const int hours = r / 3600;
    const int minutes = r % 3600 / 60;
    const int seconds = r % 60;
    QString text;
    if (days != 0)
        text = QString::number(days) + (days == 1 ? " day " : " days ");
    // Example: 90061 seconds gives "1 day 1:01:01".
    return text + QString("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QChar('0')).arg(seconds, 2, 10, QChar('0'));
}
