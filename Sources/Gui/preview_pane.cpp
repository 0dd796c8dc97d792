/*
 * Builds the preview group's grid of picture cells, each with a name beneath, and a caption line,
 * then redraws them from the window's maker once a burst of setting changes has settled. request()
 * restarts a single-shot timer whose timeout calls redraw(), which asks the maker for one
 * impression per cell after the first and fits each picture into its cell.
 */
#include "preview_pane.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

// An 8-bit gray picture as a pixmap that fits `size`, its proportions kept.
QPixmap fitted(const cv::Mat& gray, const QSize& size)
{
    // The QImage only wraps the Mat's buffer; copy() gives the pixmap its own data, so it does not
    // depend on the Mat. The Mat must be 8-bit with one channel.
    const QImage image(gray.data, gray.cols, gray.rows, int(gray.step), QImage::Format_Grayscale8);
    return QPixmap::fromImage(image.copy()).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

constexpr int captionHeight = 16;

} // namespace

PreviewPane::PreviewPane(QWidget* parent, const QRect& geometry, int columns, int rows, const QString& firstName,
                         Maker givenMaker)
    : QGroupBox("Preview", parent), maker(std::move(givenMaker))
{
    setObjectName("preview");
    setGeometry(geometry);
    setToolTip("What the current settings make first: the master (or the first input image) \n"
               "and its first impressions, as the job makes them.");
    const int top = 22, side = 8;
    // In the impression window, 566 by 250 with 4 columns and 1 row: cells (566-16)/4 = 137 wide
    // and 250-22-16-8 = 204 high, each picture 133 by 188 above its 16-pixel name.
    const int cellWidth = (geometry.width() - 2 * side) / columns;
    const int cellHeight = (geometry.height() - top - captionHeight - 8) / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int k = int(cells.size());
            auto* cell = new QLabel(this);
            cell->setObjectName(QString("previewCell%1").arg(k));
            cell->setAlignment(Qt::AlignCenter);
            cell->setGeometry(side + c * cellWidth, top + r * cellHeight, cellWidth - 4, cellHeight - captionHeight);
            auto* name = new QLabel(k == 0 ? firstName : QString("Impression %1").arg(k), this);
            name->setAlignment(Qt::AlignCenter);
            name->setGeometry(side + c * cellWidth, top + (r + 1) * cellHeight - captionHeight, cellWidth - 4,
                              captionHeight);
            cells.push_back(cell);
            cellCaptions.push_back(name);
        }
    caption = new QLabel(this);
    caption->setObjectName("previewCaption");
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(side, geometry.height() - captionHeight - 6, geometry.width() - 2 * side, captionHeight);

    settle.setSingleShot(true);
    settle.setInterval(settleMilliseconds);
    connect(&settle, &QTimer::timeout, this, &PreviewPane::redraw);
}

QString PreviewPane::caption_text() const { return caption->toolTip(); }

// Each call restarts the timer, so a slider drag makes one redraw after it stops.
void PreviewPane::request() { settle.start(); }

void PreviewPane::redraw()
{
    // Stopped so that a direct call also cancels a timed redraw still pending.
    settle.stop();
    current = maker(shown_impressions());
    for (size_t k = 0; k < cells.size(); ++k) {
        const cv::Mat* picture = nullptr;
        // A picture missing from the result clears its cell and hides its name: with 4 cells and 2
        // impressions, the last cell stays blank.
        if (k == 0 && !current.master.empty())
            picture = &current.master;
        else if (k > 0 && k <= current.impressions.size())
            picture = &current.impressions[k - 1];
        cells[k]->setPixmap(picture ? fitted(*picture, cells[k]->size()) : QPixmap());
        cellCaptions[k]->setVisible(picture != nullptr);
    }
    // A long caption (an input's path) keeps its ends; the whole of it is the tool tip.
    const QString text =
        QString::fromLocal8Bit(current.problem.empty() ? current.source.c_str() : current.problem.c_str());
    caption->setText(caption->fontMetrics().elidedText(text, Qt::ElideMiddle, caption->width()));
    caption->setToolTip(text);
    emit redrawn();
}
