// Renders the pictures compiled into the program: the splash screen (540 x 379), the
// banner "front.png" (960 x 428, with alpha), the two logos of the main window and
// the program's icon "velkor_icon.png" (256 x 256, with alpha; also the icon of the
// desktop entry). Run once by hand; the PNGs it writes are committed under
// images/Images.
//
//   make_images <output dir> [directory of master fingerprint images]
//
// The fingerprints in the pictures are masters made by velkor itself (for example
// `velkor -num 4 -itype png -outdir /tmp/masters`, then the directory
// /tmp/masters/Fingerprints/fp_1). Without that directory a simple ridge pattern
// drawn here stands in for them.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

const QColor navy(29, 43, 68);
const QColor deepNavy(14, 22, 38);
const QColor slate(59, 79, 114);
const QColor ice(200, 228, 255);

// A loop-like ridge pattern, ridges dark on white, as a stand-in master.
QImage drawn_master(int width, int height, double turn)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    const double cx = width * 0.5, cy = height * 0.45;
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double dx = x - cx, dy = (y - cy) * 0.8;
            const double angle = std::atan2(dy, dx);
            const double r = std::sqrt(dx * dx + dy * dy) + 6.0 * std::sin(2 * angle + turn) + 0.02 * dy * dy / 10;
            const double v = 0.5 + 0.5 * std::cos(2 * M_PI * r / 9.0);
            row[x] = static_cast<uchar>(v > 0.5 ? 255 : 30);
        }
    }
    return image;
}

QList<QImage> load_masters(const QString& directory)
{
    QList<QImage> masters;
    if (directory.isEmpty())
        return masters;
    const QStringList files = QDir(directory).entryList({"*.png", "*.jpg", "*.bmp"}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QImage image(QDir(directory).filePath(name));
        if (!image.isNull())
            masters << image.convertToFormat(QImage::Format_Grayscale8);
    }
    return masters;
}

// The master's ridges in `ridge` colour on a transparent ground, cropped to its
// fingerprint area (the white frame of a master is left out).
QImage ridges_in_colour(const QImage& master, const QColor& ridge)
{
    QImage out(master.size(), QImage::Format_ARGB32);
    for (int y = 0; y < master.height(); ++y) {
        const uchar* in = master.constScanLine(y);
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < master.width(); ++x) {
            const int alpha = 255 - in[x];
            line[x] = qRgba(ridge.red(), ridge.green(), ridge.blue(), alpha);
        }
    }
    return out;
}

// Draws the image clipped to an ellipse (a fingertip).
void draw_fingertip(QPainter& p, const QImage& image, const QRectF& target)
{
    p.save();
    QPainterPath clip;
    clip.addEllipse(target);
    p.setClipPath(clip);
    p.drawImage(target, image);
    p.restore();
}

QFont font(int pixelSize, bool bold, bool italic = false)
{
    QFont f("DejaVu Sans");
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QImage make_splash(const QImage& master)
{
    QImage image(540, 379, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, 379);
    ground.setColorAt(0, navy);
    ground.setColorAt(1, deepNavy);
    p.fillRect(image.rect(), ground);

    // A glow behind the fingertip.
    QRadialGradient glow(QPointF(135, 190), 150);
    glow.setColorAt(0, QColor(70, 110, 170, 120));
    glow.setColorAt(1, QColor(70, 110, 170, 0));
    p.fillRect(QRectF(0, 20, 300, 340), glow);

    draw_fingertip(p, ridges_in_colour(master, ice), QRectF(45, 45, 180, 272));
    p.setPen(QPen(QColor(120, 160, 220, 160), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(45, 45, 180, 272));

    p.setPen(Qt::white);
    p.setFont(font(64, true));
    p.drawText(QRectF(250, 95, 280, 90), Qt::AlignLeft | Qt::AlignVCenter, "Velkor");
    p.setPen(QColor(190, 205, 230));
    p.setFont(font(17, false));
    p.drawText(QRectF(254, 180, 280, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               "Synthetic Fingerprint\nGenerator");
    p.setPen(QPen(QColor(120, 160, 220), 2));
    p.drawLine(QPointF(255, 250), QPointF(505, 250));
    p.setPen(QColor(160, 180, 210));
    p.setFont(font(12, false, true));
    p.drawText(QRectF(255, 262, 270, 20), Qt::AlignLeft | Qt::AlignVCenter, "Loading the filter bank ...");
    p.setFont(font(11, false));
    p.drawText(QRectF(255, 340, 270, 20), Qt::AlignRight | Qt::AlignVCenter, "\u00a9 Velkor developers");
    return image;
}

QImage make_front()
{
    // Transparent ground: the banner sits on the window's own background. The top
    // 70 rows and the outer quarters are covered in the windows (label offset and
    // logos), so the text stays in the middle.
    QImage image(960, 428, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Faint ridge arcs behind the text.
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 9; ++k) {
        p.setPen(QPen(QColor(59, 79, 114, 34), 5));
        const double r = 60 + k * 26;
        p.drawArc(QRectF(480 - r * 1.5, 250 - r * 0.55, 3 * r, 1.1 * r * 2), 20 * 16, 140 * 16);
    }

    p.setPen(navy);
    p.setFont(font(132, true));
    p.drawText(QRectF(0, 120, 960, 170), Qt::AlignHCenter | Qt::AlignBottom, "Velkor");
    p.setPen(slate);
    p.setFont(font(36, false));
    p.drawText(QRectF(0, 300, 960, 60), Qt::AlignHCenter | Qt::AlignVCenter, "Synthetic Fingerprint Generator");
    return image;
}

QImage make_left_logo(const QImage& master)
{
    QImage image(142, 202, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tip(8, 8, 126, 186);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(tip);
    draw_fingertip(p, ridges_in_colour(master, navy), tip);
    p.setPen(QPen(navy, 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(tip);
    return image;
}

QImage make_right_logo()
{
    QImage image(122, 222, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(6, 6, 110, 210);
    p.setPen(Qt::NoPen);
    p.setBrush(navy);
    p.drawRoundedRect(badge, 24, 24);
    p.setPen(Qt::white);
    p.setFont(font(84, true));
    p.drawText(QRectF(6, 10, 110, 100), Qt::AlignCenter, "V");
    // Nested ridge arches below the letter.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ice, 4));
    for (int k = 0; k < 5; ++k) {
        const double w = 16 + k * 19;
        const double h = w * 1.2;
        p.drawArc(QRectF(61 - w / 2, 204 - h / 2, w, h), 0, 180 * 16);
    }
    return image;
}

// A fingertip of dark ridges on a white ground inside a rounded navy square: it
// reads as a fingerprint even at 16 x 16 pixels.
QImage make_icon(const QImage& master)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient ground(0, 0, 0, 256);
    ground.setColorAt(0, slate);
    ground.setColorAt(1, navy);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    const QRectF tip(58, 22, 140, 212);
    p.setBrush(Qt::white);
    p.drawEllipse(tip);
    draw_fingertip(p, ridges_in_colour(master, deepNavy), tip);
    p.setPen(QPen(ice, 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(tip);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::printf("usage: make_images <output dir> [directory of master fingerprint images]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QList<QImage> masters = load_masters(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    while (masters.size() < 2)
        masters << drawn_master(245, 370, masters.size() * 1.3);

    if (!QDir().mkpath(outDir)) {
        std::printf("Cannot create %s\n", argv[1]);
        return 1;
    }
    const QList<QPair<QString, QImage>> pictures = {
        {"splash_screen.png", make_splash(masters[0])},
        {"front.png", make_front()},
        {"logo_left.png", make_left_logo(masters[1])},
        {"logo_right.png", make_right_logo()},
        {"velkor_icon.png", make_icon(masters[0])},
    };
    for (const auto& [name, image] : pictures) {
        const QString path = QDir(outDir).filePath(name);
        if (!image.save(path)) {
            std::printf("Cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%s %d x %d\n", path.toLocal8Bit().constData(), image.width(), image.height());
    }
    return 0;
}
