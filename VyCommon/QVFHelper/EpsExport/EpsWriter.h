#pragma once
// A small Encapsulated PostScript writer for the debug pictures: one page of a given size, an
// origin translation, paths (moves, lines, closed sub-paths) ended with a drawing mode, lines,
// rectangles and circles as single shapes, text, and an attribute set per drawing call.
//
// Misuse of the path state (a path started while one is open, a line outside a path, a shape
// drawn inside an open path) is refused: the call returns false and the file stays valid.
// Colour components and gray levels outside [0, 1] are clamped with a warning on stderr;
// coordinates that are not finite are written as 0 and make Finalize report failure.
//
//     EpsWriter w;
//     if (w.Create("picture.eps", 150, 80)) {
//         w.Translate(5, 5);
//         w.StartPath(0, 0); w.LineTo(10, 0); w.LineTo(10, 10); w.ClosePath();
//         w.EndPath(EpsWriter::kStroke, attributes);
//         w.Finalize();
//     }

#include <cstdio>
#include <string>

// Drawing attributes; only those that are set take effect.
struct EpsAttributes {
    bool m_hasLineWidth = false;
    float m_lineWidth = 0.0f;
    bool m_hasLineJoin = false;
    int m_lineJoin = 0; // 0 miter, 1 round, 2 bevel
    bool m_hasLineCap = false;
    int m_lineCap = 0;  // 0 butt, 1 round, 2 square
    int m_dashMode = 0; // 0 unset, 1 dash type, 2 pattern
    int m_dashType = 0; // 0 solid, 1 dashed, 2 dotted, 3 dash-dotted
    float m_dashLength = 0.0f;
    std::string m_dashPattern; // up to 100 characters of numbers separated by blanks
    float m_dashPhase = 0.0f;
    bool m_hasGray = false;
    float m_gray = 0.0f;
    bool m_hasStrokeColor = false;
    float m_stroke[3] = {0.0f, 0.0f, 0.0f};
    bool m_hasFillColor = false;
    float m_fill[3] = {0.0f, 0.0f, 0.0f};
    bool m_hasTextAlignment = false;
    int m_textAlignment = 11; // tens: 1 left, 2 centre, 3 right; units: 1 base line, 2 middle, 3 top

    // Takes over every attribute that is set in the other set.
    void Merge(const EpsAttributes& other);
};

class EpsWriter {
public:
    enum DrawMode {
        kStroke = 1,
        kFill = 2,
        kEvenOddFill = 3,
        kStrokeAndFill = 4,        // stroked first, then filled (non-zero rule)
        kStrokeAndEvenOddFill = 5, // stroked first, then filled (even-odd rule)
    };
    static constexpr double kFontSize = 2.0;
    static constexpr size_t kMaxDashPattern = 100;

    EpsWriter();
    ~EpsWriter(); // finalizes an open file
    EpsWriter(const EpsWriter&) = delete;
    EpsWriter& operator=(const EpsWriter&) = delete;

    // Creates the file (DiagnosticFiles::CreateFresh) and writes the header of a page of width
    // by height points. False when the file cannot be created or the size is not positive.
    bool Create(const std::string& path, double width, double height, std::string* error = nullptr);
    // Writes into an open file, which the writer then owns and closes.
    bool Open(FILE* file, double width, double height);
    bool IsOpen() const { return m_file != nullptr; }

    bool Translate(double x, double y);

    bool StartPath(double x, double y);
    bool MoveTo(double x, double y);
    bool LineTo(double x, double y);
    bool ClosePath();
    bool EndPath(DrawMode mode, const EpsAttributes& attributes);
    bool IsPathOpen() const { return m_pathOpen; }

    bool Line(double x1, double y1, double x2, double y2, const EpsAttributes& attributes);
    bool Rectangle(double x1, double y1, double x2, double y2, DrawMode mode, const EpsAttributes& attributes);
    bool Circle(double x, double y, double radius, DrawMode mode, const EpsAttributes& attributes);
    bool Text(double x, double y, const std::string& text, const EpsAttributes& attributes);

    // Writes the trailer and closes the file; true when every write succeeded.
    bool Finalize();

    // PostScript string literal of a text: ( ) and \ escaped, other bytes outside 32..126 octal.
    static std::string QuoteText(const std::string& text);

private:
    bool Usable(bool needPath);
    void Number(double v);
    void Point(double x, double y);
    void ApplyLineAttributes(const EpsAttributes& a);
    void StrokeColour(const EpsAttributes& a);
    void FillColour(const EpsAttributes& a);
    void Colour(const float rgb[3]);
    void Paint(DrawMode mode, const EpsAttributes& a);
    float Clamp(float v);

    FILE* m_file = nullptr;
    bool m_pathOpen = false;
    bool m_failed = false;
};
