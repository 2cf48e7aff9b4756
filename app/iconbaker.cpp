// Bakes the window icon's PNG sizes into a C++ source of ARGB32 pixel tables, so that
// the program shows its icon without reading an image: an image reader's first use
// loads the toolkit's image plugins, which costs a few per cent of the start-up.
//
//   iconbaker OUT.cpp ICON-16.png ICON-32.png ...
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: iconbaker OUT.cpp PNG...\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "iconbaker: cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&file);
    out << "// Made by app/iconbaker.cpp from packaging/icons/; not to be edited.\n"
           "#include \"windowiconimages.h\"\n\nnamespace zelvur {\n\nnamespace {\n\n";
    QList<int> sizes;
    for (int i = 2; i < argc; ++i) {
        const QImage image =
            QImage(QString::fromLocal8Bit(argv[i])).convertToFormat(QImage::Format_ARGB32);
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "iconbaker: %s is no square image\n", argv[i]);
            return 1;
        }
        const int size = image.width();
        sizes.append(size);
        out << "constexpr quint32 Pixels" << size << "[] = {";
        for (int y = 0; y < size; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < size; ++x)
                out << ((x + y * size) % 8 == 0 ? "\n    " : " ") << "0x"
                    << QString::number(line[x], 16).rightJustified(8, u'0') << ',';
        }
        out << "\n};\n\n";
    }
    out << "} // namespace\n\nconst std::span<const WindowIconImage> WindowIconImages() {\n"
           "    static constexpr WindowIconImage Images[] = {\n";
    for (int size : sizes)
        out << "        {" << size << ", Pixels" << size << "},\n";
    out << "    };\n    return Images;\n}\n\n} // namespace zelvur\n";
    return out.status() == QTextStream::Ok && file.flush() ? 0 : 1;
}
