#pragma once
// The progress line of a command-line run: a bar of 50 cells, the percentage, the
// counts and an estimate of the remaining time, rewritten in place on standard
// output. It also prints the labels of the job's set-up steps.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdio>
#include <functional>

class console_progressDialog : public QObject {
    Q_OBJECT
public:
    explicit console_progressDialog(QObject* parent = nullptr);

    // Writes "\r", the bar, "   0% " and the text; no line end.
    void print_label(const char* text);
    // Writes a message on a line of its own, ending the progress line first.
    void print_line(const QString& text);

    char barText[53];
    int nextCell = 1;

    // Where the lines go and where the time comes from (tests replace both).
    FILE* output = stdout;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The remaining-time text: "[d Days ]h:m:s", plain decimal without leading zeros.
    static QString time_text(int estimateSeconds);

public slots:
    // One more item of the job is done; y is the job's total number of items.
    void set_values(int y);

private:
    bool completionShown = false;
    bool lineOpen = false; // the cursor stands on a progress line
};

