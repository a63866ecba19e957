#include "report/sheet_views.h"

#include <zip.h>

#include <vector>

namespace orvex::report {

namespace {

constexpr char SHEET_VIEW[] = "<sheetView ";
constexpr char HIDE_HEADINGS[] = "showRowColHeaders=\"0\" ";

bool _read_entry(zip_t* archive, zip_uint64_t index, std::string& out) {
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) {
        return false;
    }
    out.resize(stat.size);
    const zip_int64_t read = zip_fread(file, out.data(), stat.size);
    zip_fclose(file);
    return read == static_cast<zip_int64_t>(stat.size);
}

} // namespace

// libxlsxwriter 1.1 can hide grid lines but has no call for the row and column headings, so
// after the workbook is closed the attribute is added to the <sheetView> element of each sheet
// part. Only those parts are recompressed; libzip copies every other entry as it is.
bool _hide_row_col_headers(const std::string& xlsx_path, int sheet_count) {
    int error = 0;
    zip_t* archive = zip_open(xlsx_path.c_str(), 0, &error);
    if (archive == nullptr) {
        return false;
    }
    // The replaced parts are read by libzip only when the archive is closed.
    std::vector<std::string> parts(static_cast<std::size_t>(sheet_count));
    for (int sheet = 1; sheet <= sheet_count; ++sheet) {
        const std::string name = "xl/worksheets/sheet" + std::to_string(sheet) + ".xml";
        std::string& xml = parts[static_cast<std::size_t>(sheet - 1)];
        const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
        if (index < 0 || !_read_entry(archive, static_cast<zip_uint64_t>(index), xml)) {
            zip_discard(archive);
            return false;
        }
        const std::size_t at = xml.find(SHEET_VIEW);
        if (at == std::string::npos) {
            zip_discard(archive);
            return false;
        }
        xml.insert(at + sizeof SHEET_VIEW - 1, HIDE_HEADINGS);
        zip_source_t* source = zip_source_buffer(archive, xml.data(), xml.size(), 0);
        if (source == nullptr ||
            zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) != 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

} // namespace orvex::report
