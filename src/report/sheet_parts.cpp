#include "report/sheet_parts.h"

#include "base/worker_pool.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace orvex::report::detail {

namespace {

bool read_entry(zip_t* archive, zip_uint64_t index, std::string& out) {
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

// libxlsxwriter 1.1 can hide grid lines but has no call for hiding the row and column
// headings, so the attribute is added to the sheet's <sheetView> element after the workbook
// is closed.
bool hide_row_col_headers(std::string& sheet_xml) {
    constexpr std::string_view SHEET_VIEW = "<sheetView ";
    const std::size_t at = sheet_xml.find(SHEET_VIEW);
    if (at == std::string::npos) {
        return false;
    }
    sheet_xml.insert(at + SHEET_VIEW.size(), "showRowColHeaders=\"0\" ");
    return true;
}

// Points the sheet's dimension at last_cell and returns the place where the streamed rows go:
// before the first row the workbook writer wrote below them, else at the end of the sheet data.
std::size_t rows_place(std::string& sheet_xml, const SheetRows& rows) {
    constexpr std::string_view DIMENSION = "<dimension ref=\"";
    const std::size_t dimension = sheet_xml.find(DIMENSION);
    const std::size_t ref = dimension + DIMENSION.size();
    const std::size_t ref_end =
        dimension == std::string::npos ? std::string::npos : sheet_xml.find('"', ref);
    if (ref_end == std::string::npos) {
        return std::string::npos;
    }
    sheet_xml.replace(ref, ref_end - ref, "A1:" + rows.last_cell());
    constexpr std::string_view ROW = "<row r=\"";
    for (std::size_t at = sheet_xml.find(ROW); at != std::string::npos;
         at = sheet_xml.find(ROW, at + ROW.size())) {
        if (std::strtoull(sheet_xml.c_str() + at + ROW.size(), nullptr, 10) >= rows.first_row()) {
            return at;
        }
    }
    return sheet_xml.find("</sheetData>");
}

// A part compressed here rather than by libzip: libzip 1.7 ignores the compression level it is
// given and always compresses hard, which takes seconds for the Trades part of a large run. The
// deflated data waits in an unnamed temporary file until the archive is written: a large run's
// parts would otherwise add their hundred megabytes to the run's peak memory.
struct DeflatedPart {
    struct Close {
        void operator()(std::FILE* open) const { std::fclose(open); }
    };
    std::unique_ptr<std::FILE, Close> file{std::tmpfile()};
    zip_uint64_t comp_size = 0;
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    zip_uint64_t offset = 0;
    zip_error_t error{};

    bool append(std::string_view data) {
        if (!file || std::fwrite(data.data(), 1, data.size(), file.get()) != data.size()) {
            return false;
        }
        comp_size += data.size();
        return true;
    }
};

// One piece of a part as raw deflate (negative window bits) at level 1 for speed, made on its
// own and ended on a byte boundary (a sync flush) so that pieces joined in their order are one
// stream; its crc is joined to the others' with crc32_combine.
struct Piece {
    std::string data;
    uLong crc = 0;
    std::size_t size = 0;
    bool ok = false;
};

Piece deflate_piece(const std::string& text) {
    Piece piece;
    piece.size = text.size();
    piece.crc =
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return piece;
    }
    // Room for all of it: the bound, and the flush's empty block.
    piece.data.resize(deflateBound(&stream, text.size()) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(piece.data.data());
    stream.avail_out = static_cast<uInt>(piece.data.size());
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    piece.ok = result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    piece.data.resize(piece.data.size() - stream.avail_out);
    deflateEnd(&stream);
    return piece;
}

// A part's text, arriving in pieces so that a large part never has to be held whole, deflated a
// piece at a time on the job threads while the text goes on being made.
class Deflater {
public:
    Deflater(DeflatedPart& part, base::JobQueue& jobs) : part_(part), jobs_(jobs) {}

    bool add(std::string_view text) {
        while (ok_ && !text.empty()) {
            const std::size_t take = std::min(text.size(), PIECE - text_.size());
            text_ += text.substr(0, take);
            text.remove_prefix(take);
            if (text_.size() == PIECE) {
                hand_over();
            }
        }
        return ok_;
    }

    // A piece made elsewhere, to follow the text added so far.
    bool add(std::future<Piece> piece) {
        if (!text_.empty()) {
            hand_over();
        }
        pending_.push_back(std::move(piece));
        settle(IN_FLIGHT);
        return ok_;
    }

    bool finish() {
        if (!text_.empty()) {
            hand_over();
        }
        settle(0);
        // The final block: fixed codes, no data.
        return ok_ && part_.append(std::string_view("\x03\x00", 2));
    }

private:
    void hand_over() {
        pending_.push_back(jobs_.add([text = std::move(text_)] { return deflate_piece(text); }));
        text_ = std::string();
        text_.reserve(PIECE);
        settle(IN_FLIGHT);
    }

    // Takes in the pieces made until no more than `left` are still awaited.
    void settle(std::size_t left) {
        while (ok_ && pending_.size() > left) {
            take_in();
        }
    }

    void take_in() {
        const Piece piece = pending_.front().get();
        pending_.pop_front();
        ok_ = piece.ok && part_.append(piece.data);
        part_.crc = static_cast<zip_uint32_t>(
            crc32_combine(part_.crc, piece.crc, static_cast<z_off_t>(piece.size)));
        part_.size += piece.size;
    }

    static constexpr std::size_t PIECE = std::size_t{1} << 20;
    static constexpr std::size_t IN_FLIGHT = 6; // pieces of the part held at once, at most
    DeflatedPart& part_;
    base::JobQueue& jobs_;
    std::string text_;
    std::deque<std::future<Piece>> pending_;
    bool ok_ = true;
};

// A libzip source that hands over already deflated data; its stat says so, and libzip then
// stores the data as it is.
zip_int64_t deflated_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* part = static_cast<DeflatedPart*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        part->offset = 0;
        if (std::fseek(part->file.get(), 0, SEEK_SET) != 0) {
            zip_error_set(&part->error, ZIP_ER_SEEK, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t count = std::min<zip_uint64_t>(length, part->comp_size - part->offset);
        if (std::fread(data, 1, count, part->file.get()) != count) {
            zip_error_set(&part->error, ZIP_ER_READ, errno);
            return -1;
        }
        part->offset += count;
        return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &part->error);
        if (stat == nullptr) {
            return -1;
        }
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        stat->size = part->size;
        stat->comp_size = part->comp_size;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->crc = part->crc;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

bool deflate_sheet(std::string& xml, SheetRows* rows, DeflatedPart& part, base::JobQueue& jobs) {
    Deflater deflater(part, jobs);
    if (!hide_row_col_headers(xml)) {
        return false;
    }
    if (rows == nullptr) {
        return deflater.add(xml) && deflater.finish();
    }
    const std::size_t place = rows_place(xml, *rows);
    if (place == std::string::npos || !deflater.add(std::string_view(xml).substr(0, place))) {
        return false;
    }
    // Rows that can be written side by side are written and deflated a chunk per job.
    for (std::size_t i = 0; i < rows->chunks(); ++i) {
        const bool added = deflater.add(jobs.add([rows, i] {
            std::string chunk;
            rows->chunk(i, chunk);
            return deflate_piece(chunk);
        }));
        if (!added) {
            return false;
        }
    }
    std::string chunk;
    while (rows->chunks() == 0 && rows->next(chunk)) {
        if (!deflater.add(chunk)) {
            return false;
        }
        chunk.clear();
    }
    return deflater.add(std::string_view(xml).substr(place)) && deflater.finish();
}

std::string sheet_name(int sheet) { return "xl/worksheets/sheet" + std::to_string(sheet) + ".xml"; }

} // namespace

// The sheet parts are replaced inside the archive; libzip copies every other entry unchanged.
bool finish_sheet_parts(const std::string& xlsx_path, const StreamedSheets& streamed) {
    int error = 0;
    zip_t* archive = zip_open(xlsx_path.c_str(), 0, &error);
    if (archive == nullptr) {
        return false;
    }
    int sheets = 0;
    while (zip_name_locate(archive, sheet_name(sheets + 1).c_str(), 0) >= 0) {
        ++sheets;
    }
    // libzip reads the new contents only when the archive is closed.
    const auto count = static_cast<std::size_t>(sheets);
    std::vector<DeflatedPart> parts(count);
    std::vector<zip_int64_t> indexes(count);
    std::vector<std::string> xml(count);
    std::vector<char> deflated(count, 0);
    for (std::size_t k = 0; k < count; ++k) {
        indexes[k] = zip_name_locate(archive, sheet_name(static_cast<int>(k) + 1).c_str(), 0);
        deflated[k] =
            indexes[k] >= 0 && read_entry(archive, static_cast<zip_uint64_t>(indexes[k]), xml[k]);
    }
    // The sheets are made one per thread, the last first: the sheets added last hold the most
    // rows (every message, then every trade). Their deflating is shared by all cores.
    base::JobQueue jobs(base::usable_cores());
    base::for_each_index(count, base::usable_cores(), [&](std::size_t i) {
        const std::size_t k = count - 1 - i;
        deflated[k] = deflated[k] &&
                      deflate_sheet(xml[k], streamed.find(static_cast<int>(k) + 1), parts[k], jobs);
    });
    for (std::size_t k = 0; k < count; ++k) {
        const zip_int64_t index = indexes[k];
        zip_source_t* source =
            deflated[k] ? zip_source_function(archive, deflated_source, &parts[k]) : nullptr;
        if (source == nullptr ||
            zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) != 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

} // namespace orvex::report::detail
