/*
 * Writes a one-page EPS file as PostScript text. Create or Open starts the page, drawing calls add
 * to it, and Finalize ends it and tells whether writing succeeded. A path is begun by StartPath,
 * extended by MoveTo, LineTo and ClosePath, and painted by EndPath; m_pathOpen guards this order,
 * so calls made out of turn return false and write nothing. Lines, rectangles, circles and text
 * are complete in one call and are refused while a path is open.
 */
#include "VyCommon/QVFHelper/EpsExport/EpsWriter.h"

#include <cmath>

#include "VyCommon/DiagnosticFiles.h"

// Values set in o win, and those it does not set stay. The dash fields are copied together so that
// mode, type and pattern match.
void EpsAttributes::Merge(const EpsAttributes& o)
{
    if (o.m_hasLineWidth) {
        m_hasLineWidth = true;
        m_lineWidth = o.m_lineWidth;
    }
    if (o.m_hasLineJoin) {
        m_hasLineJoin = true;
        m_lineJoin = o.m_lineJoin;
    }
    if (o.m_hasLineCap) {
        m_hasLineCap = true;
        m_lineCap = o.m_lineCap;
    }
    if (o.m_dashMode != 0) {
        m_dashMode = o.m_dashMode;
        m_dashType = o.m_dashType;
        m_dashLength = o.m_dashLength;
        m_dashPattern = o.m_dashPattern;
        m_dashPhase = o.m_dashPhase;
    }
    if (o.m_hasGray) {
        m_hasGray = true;
        m_gray = o.m_gray;
    }
    if (o.m_hasStrokeColor) {
        m_hasStrokeColor = true;
        for (int i = 0; i < 3; ++i)
            m_stroke[i] = o.m_stroke[i];
    }
    if (o.m_hasFillColor) {
        m_hasFillColor = true;
        for (int i = 0; i < 3; ++i)
            m_fill[i] = o.m_fill[i];
    }
    if (o.m_hasTextAlignment) {
        m_hasTextAlignment = true;
        m_textAlignment = o.m_textAlignment;
    }
}

EpsWriter::EpsWriter() = default;

// Ends a file the caller left open; the result is lost, so a caller who needs it must call
// Finalize.
EpsWriter::~EpsWriter()
{
    if (m_file)
        Finalize();
}

bool EpsWriter::Create(const std::string& path, double width, double height, std::string* error)
{
    // Tested before the file is created, so a bad size leaves no new file behind. The negated
    // comparisons also catch NaN.
    if (m_file || !(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) {
        if (error)
            *error = "invalid page size or writer already open";
        return false;
    }
    FILE* f = DiagnosticFiles::CreateFresh(path, error);
    if (!f)
        return false;
    return Open(f, width, height);
}

// On success the writer owns the file and Finalize closes it; on false it stays with the caller.
bool EpsWriter::Open(FILE* file, double width, double height)
{
    if (m_file || !file || !(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    m_file = file;
    m_failed = false;
    m_pathOpen = false;
    fprintf(m_file, "%%!PS-Adobe-3.0 EPSF-3.0\n");
    // The integer box is rounded up so that it still holds the whole page: 80.2 becomes 81.
    fprintf(m_file, "%%%%BoundingBox: 0 0 %d %d\n", static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(height)));
    fprintf(m_file, "%%%%HiResBoundingBox: 0 0 %.4f %.4f\n", width, height);
    fprintf(m_file, "%%%%Creator: QVF Creator debug drawing\n");
    fprintf(m_file, "%%%%Pages: 1\n");
    fprintf(m_file, "%%%%EndComments\n");
    fprintf(m_file, "%%%%BeginProlog\n");
    fprintf(m_file, "/Helvetica findfont %.1f scalefont setfont\n", kFontSize);
    fprintf(m_file, "%%%%EndProlog\n");
    fprintf(m_file, "%%%%Page: 1 1\n");
    // Paired with the grestore in Finalize, which undoes Translate.
    fprintf(m_file, "gsave\n");
    return true;
}

bool EpsWriter::Usable(bool needPath)
{
    return m_file != nullptr && m_pathOpen == needPath;
}

void EpsWriter::Number(double v)
{
    // PostScript cannot read nan or inf as numbers, so 0 is written and drawing goes on, but
    // Finalize then returns false.
    if (!std::isfinite(v)) {
        m_failed = true;
        v = 0.0;
    }
    fprintf(m_file, "%.4f", v);
}

void EpsWriter::Point(double x, double y)
{
    Number(x);
    fputc(' ', m_file);
    Number(y);
    fputc(' ', m_file);
}

// A colour out of range is reported and corrected; unlike a bad coordinate it does not make
// Finalize fail.
float EpsWriter::Clamp(float v)
{
    if (v >= 0.0f && v <= 1.0f)
        return v;
    const float c = v > 1.0f ? 1.0f : 0.0f; // also NaN -> 0
    fprintf(stderr, "EpsWriter: colour value %g truncated to %g\n", static_cast<double>(v), static_cast<double>(c));
    return c;
}

bool EpsWriter::Translate(double x, double y)
{
    if (!Usable(false))
        return false;
    Point(x, y);
    fprintf(m_file, "translate\n");
    return true;
}

bool EpsWriter::StartPath(double x, double y)
{
    if (!Usable(false))
        return false;
    fprintf(m_file, "newpath ");
    Point(x, y);
    fprintf(m_file, "moveto\n");
    m_pathOpen = true;
    return true;
}

bool EpsWriter::MoveTo(double x, double y)
{
    if (!Usable(true))
        return false;
    Point(x, y);
    fprintf(m_file, "moveto\n");
    return true;
}

bool EpsWriter::LineTo(double x, double y)
{
    if (!Usable(true))
        return false;
    Point(x, y);
    fprintf(m_file, "lineto\n");
    return true;
}

// Closes the current subpath only; the path itself stays open for more subpaths until EndPath.
bool EpsWriter::ClosePath()
{
    if (!Usable(true))
        return false;
    fprintf(m_file, "closepath\n");
    return true;
}

void EpsWriter::Colour(const float rgb[3])
{
    const float r = Clamp(rgb[0]), g = Clamp(rgb[1]), b = Clamp(rgb[2]);
    fprintf(m_file, "%.4f %.4f %.4f setrgbcolor\n", static_cast<double>(r), static_cast<double>(g),
            static_cast<double>(b));
}

void EpsWriter::StrokeColour(const EpsAttributes& a)
{
    if (a.m_hasStrokeColor)
        Colour(a.m_stroke);
    else if (a.m_hasGray)
        fprintf(m_file, "%.4f setgray\n", static_cast<double>(Clamp(a.m_gray)));
    else
        fprintf(m_file, "0 setgray\n");
}

// Does not fall back to the stroke colour; a caller who wants that must copy it, as EpsFace does.
void EpsWriter::FillColour(const EpsAttributes& a)
{
    if (a.m_hasFillColor)
        Colour(a.m_fill);
    else if (a.m_hasGray)
        fprintf(m_file, "%.4f setgray\n", static_cast<double>(Clamp(a.m_gray)));
    else
        fprintf(m_file, "0 setgray\n");
}

// Writes only what is set; the rest keeps the page's defaults, since Paint restores the graphics
// state after each use.
void EpsWriter::ApplyLineAttributes(const EpsAttributes& a)
{
    if (a.m_hasLineWidth) {
        Number(a.m_lineWidth < 0.0f ? 0.0 : static_cast<double>(a.m_lineWidth));
        fprintf(m_file, " setlinewidth\n");
    }
    // PostScript knows joins and caps 0 to 2, so other values become 0.
    if (a.m_hasLineJoin)
        fprintf(m_file, "%d setlinejoin\n", a.m_lineJoin < 0 || a.m_lineJoin > 2 ? 0 : a.m_lineJoin);
    if (a.m_hasLineCap)
        fprintf(m_file, "%d setlinecap\n", a.m_lineCap < 0 || a.m_lineCap > 2 ? 0 : a.m_lineCap);
    if (a.m_dashMode == 1) {
        const double l = a.m_dashLength > 0.0f ? a.m_dashLength : 1.0;
        // With a length of 4 the patterns are [4 4], [1 4] and [4 2 1 2]; an empty array means a
        // solid line.
        switch (a.m_dashType) {
        case 1:
            fprintf(m_file, "[%.4f %.4f] 0 setdash\n", l, l);
            break;
        case 2:
            fprintf(m_file, "[%.4f %.4f] 0 setdash\n", l / 4.0, l);
            break;
        case 3:
            fprintf(m_file, "[%.4f %.4f %.4f %.4f] 0 setdash\n", l, l / 2.0, l / 4.0, l / 2.0);
            break;
        default:
            fprintf(m_file, "[] 0 setdash\n");
            break;
        }
    } else if (a.m_dashMode == 2) {
        // Only numbers and blanks pass into the array; anything else is dropped.
        std::string clean;
        // The text lands inside a PostScript array, where a bracket or a name could break the
        // program: "3 1]x" becomes "3 1".
        for (size_t i = 0; i < a.m_dashPattern.size() && i < kMaxDashPattern; ++i) {
            const char c = a.m_dashPattern[i];
            if ((c >= '0' && c <= '9') || c == '.' || c == ' ')
                clean += c;
        }
        fprintf(m_file, "[%s] ", clean.c_str());
        Number(a.m_dashPhase);
        fprintf(m_file, " setdash\n");
    }
}

void EpsWriter::Paint(DrawMode mode, const EpsAttributes& a)
{
    // Keeps width, dash and colour of this painting from reaching the next one.
    fprintf(m_file, "gsave\n");
    ApplyLineAttributes(a);
    switch (mode) {
    case kStroke:
        StrokeColour(a);
        fprintf(m_file, "stroke\n");
        break;
    case kFill:
        FillColour(a);
        fprintf(m_file, "fill\n");
        break;
    case kEvenOddFill:
        FillColour(a);
        fprintf(m_file, "eofill\n");
        break;
    case kStrokeAndFill:
    case kStrokeAndEvenOddFill:
        // stroke uses up the current path, so the inner gsave and grestore bring it back for the
        // fill. The fill comes second and covers the inner half of the outline.
        fprintf(m_file, "gsave\n");
        StrokeColour(a);
        fprintf(m_file, "stroke\ngrestore\n");
        FillColour(a);
        fprintf(m_file, mode == kStrokeAndFill ? "fill\n" : "eofill\n");
        break;
    }
    // grestore also brings back the path saved with the state, so newpath must clear it.
    fprintf(m_file, "grestore\nnewpath\n");
}

bool EpsWriter::EndPath(DrawMode mode, const EpsAttributes& attributes)
{
    if (!Usable(true))
        return false;
    Paint(mode, attributes);
    m_pathOpen = false;
    return true;
}

bool EpsWriter::Line(double x1, double y1, double x2, double y2, const EpsAttributes& attributes)
{
    if (!Usable(false))
        return false;
    fprintf(m_file, "newpath ");
    Point(x1, y1);
    fprintf(m_file, "moveto ");
    Point(x2, y2);
    fprintf(m_file, "lineto\n");
    Paint(kStroke, attributes);
    return true;
}

bool EpsWriter::Rectangle(double x1, double y1, double x2, double y2, DrawMode mode, const EpsAttributes& attributes)
{
    if (!Usable(false))
        return false;
    fprintf(m_file, "newpath ");
    Point(x1, y1);
    fprintf(m_file, "moveto ");
    Point(x2, y1);
    fprintf(m_file, "lineto ");
    Point(x2, y2);
    fprintf(m_file, "lineto ");
    Point(x1, y2);
    fprintf(m_file, "lineto closepath\n");
    Paint(mode, attributes);
    return true;
}

bool EpsWriter::Circle(double x, double y, double radius, DrawMode mode, const EpsAttributes& attributes)
{
    if (!Usable(false) || !(radius > 0.0))
        return false;
    // After newpath there is no current point, so arc adds no line leading to the circle.
    fprintf(m_file, "newpath ");
    Point(x, y);
    Number(radius);
    fprintf(m_file, " 0 360 arc closepath\n");
    Paint(mode, attributes);
    return true;
}

std::string EpsWriter::QuoteText(const std::string& text)
{
    std::string out = "(";
    // Read as unsigned, so bytes above 127 give three octal digits: 233 becomes \351.
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

bool EpsWriter::Text(double x, double y, const std::string& text, const EpsAttributes& attributes)
{
    if (!Usable(false))
        return false;
    // The tens digit is horizontal (1 left, 2 centred, 3 right), the units digit vertical (2
    // middle, 3 top, otherwise the baseline); the default 11 starts the text on the point.
    const int alignment = attributes.m_hasTextAlignment ? attributes.m_textAlignment : 11;
    const int horizontal = alignment / 10;
    const int vertical = alignment % 10;
    const std::string quoted = QuoteText(text);
    fprintf(m_file, "gsave\n");
    // Text is painted in the fill colour, else in the stroke colour.
    if (attributes.m_hasFillColor || !attributes.m_hasStrokeColor)
        FillColour(attributes);
    else
        StrokeColour(attributes);
    Point(x, y);
    fprintf(m_file, "moveto\n");
    // Horizontal: shift left by the whole or half the text width; vertical: down by the font
    // size (top) or half of it (middle).
    const double dy = vertical == 3 ? -kFontSize : (vertical == 2 ? -kFontSize / 2.0 : 0.0);
    // The interpreter measures the text, as the writer knows no font widths: stringwidth leaves an
    // x and a y width, pop drops the y, and the x, halved when centred, is negated for rmoveto.
    // Other horizontal values count as left.
    if (horizontal == 2 || horizontal == 3)
        fprintf(m_file, "%s stringwidth pop %s neg %.4f rmoveto\n", quoted.c_str(), horizontal == 2 ? "2 div" : "", dy);
    else
        fprintf(m_file, "0 %.4f rmoveto\n", dy);
    fprintf(m_file, "%s show\ngrestore\n", quoted.c_str());
    return true;
}

bool EpsWriter::Finalize()
{
    if (!m_file)
        return false;
    if (m_pathOpen) {
        fprintf(m_file, "newpath\n"); // drop an unfinished path
        m_pathOpen = false;
    }
    fprintf(m_file, "grestore\nshowpage\n%%%%Trailer\n%%%%EOF\n");
    // Must be read before fclose, after which the stream is gone. fclose flushes the rest, so it
    // can fail on its own, for example on a full disk.
    const bool writeError = ferror(m_file) != 0;
    const bool closeError = fclose(m_file) != 0;
    // Lets the writer be used for another file and keeps the destructor from finalizing again.
    m_file = nullptr;
    return !(writeError || closeError || m_failed);
}
