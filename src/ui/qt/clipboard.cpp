/*
 * Connects the form's copy and paste to the system clipboard by setting two callbacks on it. A
 * copy offers the image under two types at once; a paste fills whichever of the two byte vectors
 * it can and leaves the others empty.
 */
#include "ui/qt/clipboard.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace fenwo::ui::qt {

namespace {

QByteArray to_array(const std::vector<uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

std::vector<uint8_t> to_bytes(const QByteArray& array) {
  return std::vector<uint8_t>(array.begin(), array.end());
}

}  // namespace

void connect_clipboard(TForm1& form) {
  form.put_on_clipboard = [](const TForm1::Clipboard& clip) {
    // Not deleted here: setMimeData() hands the object over to the clipboard.
    auto* data = new QMimeData;
    data->setData(clip_image_type, to_array(clip.image));
    data->setData("image/png", to_array(clip.png));
    QGuiApplication::clipboard()->setMimeData(data);
  };
  form.take_from_clipboard = [] {
    TForm1::Clipboard clip;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) return clip;
    // Both fields may be filled by one paste, since this test does not exclude the next.
    if (data->hasFormat(clip_image_type)) clip.image = to_bytes(data->data(clip_image_type));
    if (data->hasFormat("image/png")) {
      clip.png = to_bytes(data->data("image/png"));
    } else if (data->hasImage()) {
      // A picture in another form: as a PNG, as if saved by the program that copied it.
      const auto picture = qvariant_cast<QImage>(data->imageData());
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      // A picture that cannot be encoded leaves clip.png empty.
      if (picture.save(&buffer, "PNG")) clip.png = to_bytes(png);
    }
    return clip;
  };
}

}  // namespace fenwo::ui::qt
