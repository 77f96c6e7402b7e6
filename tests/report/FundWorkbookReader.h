#pragma once
// Reads a workbook back with Debian's openpyxl (hence /usr/bin/python3), an independent reader, and lists
// what it holds as lines that tests search:
//   sheets NAME|NAME…
//   cell SHEET A1 s|n VALUE      (every cell with a value)
//   width SHEET COLUMN WIDTH     (columns given a width)
//   merged SHEET A1:C1
//   borders SHEET A1:C9 full|holes   (the cells with thin borders on all four edges)
//   chart SERIES-REFERENCES…     (one line per chart, from the package itself)

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

namespace norix::test {

inline const char* const kWorkbookDumpScript = R"PY(
import sys, re, zipfile
from openpyxl import load_workbook
path = sys.argv[1]
wb = load_workbook(path)
print("sheets " + "|".join(wb.sheetnames))
for ws in wb.worksheets:
    n = ws.title
    boxed = []
    # A merged range is one cell: its first cell's edges are the range's.
    first = {}
    for r in ws.merged_cells.ranges:
        for row in range(r.min_row, r.max_row + 1):
            for col in range(r.min_col, r.max_col + 1):
                first[(row, col)] = (r.min_row, r.min_col)
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is not None and v != "":
                if isinstance(v, float) and v.is_integer():
                    v = int(v)
                print("cell %s %s %s %s" % (n, c.coordinate, "n" if isinstance(v, (int, float)) else "s", v))
            b = ws.cell(*first.get((c.row, c.column), (c.row, c.column))).border
            if all(getattr(b, side).style == "thin" for side in ("left", "right", "top", "bottom")):
                boxed.append((c.row, c.column))
    for key, dim in sorted(ws.column_dimensions.items()):
        if dim.customWidth:
            # Stored widths carry the cell padding: 10 characters are kept as 10.71.
            print("width %s %s %g" % (n, key, round(dim.width - 5 / 7, 1)))
    for r in sorted(str(r) for r in ws.merged_cells.ranges):
        print("merged %s %s" % (n, r))
    if boxed:
        from openpyxl.utils import get_column_letter as L
        r0 = min(r for r, c in boxed); r1 = max(r for r, c in boxed)
        c0 = min(c for r, c in boxed); c1 = max(c for r, c in boxed)
        full = len(set(boxed)) == (r1 - r0 + 1) * (c1 - c0 + 1)
        print("borders %s %s%d:%s%d %s" % (n, L(c0), r0, L(c1), r1, "full" if full else "holes"))
with zipfile.ZipFile(path) as z:
    for name in sorted(z.namelist()):
        if re.match(r"xl/charts/chart\d+\.xml$", name):
            xml = z.read(name).decode("utf-8")
            kind = "line" if "<c:lineChart>" in xml else "other"
            print("chart " + kind + " " + " ".join(re.findall(r"<c:f>([^<]*)</c:f>", xml)))
)PY";

/// The listing of the workbook at `path`; empty when openpyxl could not read it.
inline std::string DumpWorkbook(const std::string& path) {
    char script[] = "/tmp/norix-dump-XXXXXX";
    const int fd = mkstemp(script);
    if (fd < 0) return {};
    ::close(fd);
    std::ofstream(script) << kWorkbookDumpScript;
    const std::string command = std::string("/usr/bin/python3 ") + script + " '" + path + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        pclose(p);
    }
    ::unlink(script);
    return out;
}

/// The lines of a listing, for lookups.
inline std::set<std::string> DumpLines(const std::string& dump) {
    std::set<std::string> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

} // namespace norix::test
