#pragma once
// The preview of a generation window: a group of picture cells showing what the
// window's current settings make first (preview_synthesis.h), the master (or the
// input image) in the first cell and its first impressions in the others, each
// scaled to its cell, with a line saying what is shown.
//
// A window calls request() on every change of a setting; the pictures are made
// once no further change has come for settleMilliseconds (a slider being dragged
// makes one preview when it stops), on the window's thread, and the pane emits
// redrawn() when they are on screen. A fingerprint with three impressions takes
// some tens of milliseconds (bench/bench_preview), so a change is shown well
// within half a second.

#include <QGroupBox>
#include <QTimer>
#include <functional>
#include <vector>

#include "preview_synthesis.h"

class QLabel;

class PreviewPane : public QGroupBox {
    Q_OBJECT
public:
    // The pictures for the current settings, made by the window.
    using Maker = std::function<PreviewPictures(int shown)>;

    // A pane of columns x rows cells at `geometry` on parent, the first cell named
    // firstName ("Master", "Input").
    PreviewPane(QWidget* parent, const QRect& geometry, int columns, int rows, const QString& firstName, Maker maker);

    static constexpr int settleMilliseconds = 120;

    // Impressions the pane has cells for.
    int shown_impressions() const { return int(cells.size()) - 1; }

    // What the pane shows now (the pictures at their own size).
    const PreviewPictures& pictures() const { return current; }
    // The caption under the pictures, whole (the pane may show it shortened).
    QString caption_text() const;

public slots:
    // A setting changed: make the pictures anew once the changes settle.
    void request();
    // Makes and shows the pictures now.
    void redraw();

signals:
    void redrawn();

private:
    Maker maker;
    QTimer settle;
    std::vector<QLabel*> cells;
    std::vector<QLabel*> cellCaptions;
    QLabel* caption = nullptr;
    PreviewPictures current;
};
