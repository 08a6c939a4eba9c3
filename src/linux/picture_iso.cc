#include "linux/picture_iso.h"

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "linux/support/bytes.h"

namespace {

// The most top-level boxes walked, and the largest meta box read whole: a
// phone's HEIC holds a few boxes and a meta of tens of kB.
constexpr int max_top_boxes = 1024;
constexpr uint32_t max_meta_bytes = 4 << 20;
// The container's signature box that starts a JPEG XL file.
constexpr unsigned char jxl_signature[] = {0,   0,   0,    12,   'J',  'X',
                                           'L', ' ', '\r', '\n', 0x87, '\n'};

// One box: its type and where its payload starts and it ends.
struct iso_box {
  char type[4];
  int64_t payload = 0;
  int64_t end = 0;
};

// The header of the box at at (its 32- or 64-bit size, 0 reaching limit);
// false when it has none or declares less than its header.
bool box_header(const unsigned char* p, size_t got, int64_t at, int64_t limit,
                iso_box& box) {
  if (got < 8) return false;
  memcpy(box.type, p + 4, 4);
  const uint32_t size = be32(p);
  if (size == 1) {
    if (got < 16) return false;
    const uint64_t large = uint64_t{be32(p + 8)} << 32 | be32(p + 12);
    if (large < 16 || large > uint64_t{INT64_MAX} - uint64_t(at)) return false;
    box.payload = at + 16;
    box.end = at + static_cast<int64_t>(large);
    return true;
  }
  if (size != 0 && size < 8) return false;
  box.payload = at + 8;
  box.end = size == 0 ? limit : at + size;
  return true;
}

// The top-level box at at in the file.
bool file_box(const picture_file& file, int64_t at, iso_box& box) {
  unsigned char p[16];
  size_t got = 0;
  if (read_at(file, at, p, 16)) {
    got = 16;
  } else if (read_at(file, at, p, 8)) {
    got = 8;
  }
  return box_header(p, got, at, file.size, box);
}

// A box inside bytes, from at to limit.
bool inner_box(const std::vector<unsigned char>& bytes, size_t at, size_t limit,
               iso_box& box) {
  if (at >= limit) return false;
  return box_header(bytes.data() + at, limit - at, int64_t(at), int64_t(limit),
                    box) &&
         box.end <= int64_t(limit);
}

// A big-endian number of size bytes (0, 4 or 8) at p.
uint64_t be_sized(const unsigned char* p, unsigned size) {
  uint64_t v = 0;
  for (unsigned i = 0; i < size; ++i) v = v << 8 | p[i];
  return v;
}

// One item's place in iloc: whether it is there, and the end of its last
// extent in the file (0 for data held in meta or reaching the file's end).
struct iloc_walk {
  bool primary_found = false;
  uint64_t furthest = 0;
};

// Walks iloc's items (versions 0 to 2); false when it is malformed.
bool walk_iloc(const unsigned char* p, size_t size, uint32_t primary,
               iloc_walk& walk) {
  if (size < 6) return false;
  const unsigned version = p[0];
  if (version > 2) return false;
  const unsigned offset_size = p[4] >> 4, length_size = p[4] & 15;
  const unsigned base_size = p[5] >> 4;
  const unsigned index_size = version > 0 ? p[5] & 15 : 0;
  for (const unsigned s : {offset_size, length_size, base_size, index_size}) {
    if (s != 0 && s != 4 && s != 8) return false;
  }
  size_t at = 6;
  const unsigned id_size = version < 2 ? 2 : 4;
  if (size < at + id_size) return false;
  const uint64_t items = be_sized(p + at, id_size);
  at += id_size;
  for (uint64_t i = 0; i < items; ++i) {
    const size_t fixed = id_size + (version > 0 ? 2 : 0) + 2 + base_size + 2;
    if (size - at < fixed) return false;
    const uint64_t id = be_sized(p + at, id_size);
    at += id_size;
    unsigned method = 0;
    if (version > 0) {
      method = p[at + 1] & 15;
      at += 2;
    }
    at += 2;  // data reference
    const uint64_t base = be_sized(p + at, base_size);
    at += base_size;
    const unsigned extents = unsigned{p[at]} << 8 | p[at + 1];
    at += 2;
    const size_t extent_bytes = index_size + offset_size + length_size;
    if (extent_bytes > 0 && (size - at) / extent_bytes < extents) {
      return false;
    }
    if (id == primary) walk.primary_found = true;
    for (unsigned e = 0; e < extents; ++e) {
      at += index_size;
      const uint64_t offset = be_sized(p + at, offset_size);
      at += offset_size;
      const uint64_t length = be_sized(p + at, length_size);
      at += length_size;
      if (method == 0 && length > 0 && base <= UINT64_MAX / 4 &&
          offset <= UINT64_MAX / 4 && length <= UINT64_MAX / 4) {
        walk.furthest = std::max(walk.furthest, base + offset + length);
      }
    }
  }
  return true;
}

// The primary item's ispe within meta's payload (from at to end).
std::optional<picture_size> meta_primary_size(
    const std::vector<unsigned char>& meta) {
  bool picture_handler = false;
  bool primary_seen = false;
  uint32_t primary = 0;
  iloc_walk located;
  bool iloc_right = false;
  // Each ipco property's size when it is an ispe, by its 1-based index.
  std::vector<std::optional<picture_size>> properties;
  std::vector<uint32_t> associated;
  // meta is a full box: its version and flags first.
  std::vector<iso_box> children;
  for (size_t at = 4; at < meta.size();) {
    iso_box box;
    if (!inner_box(meta, at, meta.size(), box)) return std::nullopt;
    children.push_back(box);
    at = static_cast<size_t>(box.end);
  }
  for (const iso_box& box : children) {
    const unsigned char* p = meta.data() + box.payload;
    const size_t size = static_cast<size_t>(box.end - box.payload);
    if (memcmp(box.type, "hdlr", 4) == 0) {
      picture_handler = size >= 12 && memcmp(p + 8, "pict", 4) == 0;
    } else if (memcmp(box.type, "pitm", 4) == 0) {
      if (size < 6 || primary_seen) return std::nullopt;
      primary = p[0] == 0 ? unsigned{p[4]} << 8 | p[5]
                          : (size >= 8 ? be32(p + 4) : 0);
      primary_seen = p[0] == 0 || size >= 8;
    }
  }
  if (!picture_handler || !primary_seen) return std::nullopt;
  for (const iso_box& box : children) {
    const unsigned char* p = meta.data() + box.payload;
    const size_t size = static_cast<size_t>(box.end - box.payload);
    if (memcmp(box.type, "iloc", 4) == 0) {
      if (iloc_right) return std::nullopt;
      iloc_right = walk_iloc(p, size, primary, located);
      if (!iloc_right) return std::nullopt;
    } else if (memcmp(box.type, "iprp", 4) == 0) {
      const size_t iprp_end = static_cast<size_t>(box.end);
      for (size_t at = static_cast<size_t>(box.payload); at < iprp_end;) {
        iso_box inner;
        if (!inner_box(meta, at, iprp_end, inner)) return std::nullopt;
        at = static_cast<size_t>(inner.end);
        const size_t inner_end = static_cast<size_t>(inner.end);
        if (memcmp(inner.type, "ipco", 4) == 0) {
          for (size_t q = static_cast<size_t>(inner.payload); q < inner_end;) {
            iso_box property;
            if (!inner_box(meta, q, inner_end, property)) return std::nullopt;
            q = static_cast<size_t>(property.end);
            const unsigned char* v = meta.data() + property.payload;
            std::optional<picture_size> ispe;
            if (memcmp(property.type, "ispe", 4) == 0) {
              if (property.end - property.payload < 12) return std::nullopt;
              const uint32_t w = be32(v + 4), h = be32(v + 8);
              if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) {
                return std::nullopt;
              }
              ispe = picture_size{static_cast<int>(w), static_cast<int>(h)};
            }
            properties.push_back(ispe);
          }
        } else if (memcmp(inner.type, "ipma", 4) == 0) {
          const unsigned char* v = meta.data() + inner.payload;
          const size_t n = inner_end - static_cast<size_t>(inner.payload);
          if (n < 8) return std::nullopt;
          const unsigned version = v[0];
          const bool wide = v[3] & 1;
          const uint32_t entries = be32(v + 4);
          size_t q = 8;
          for (uint32_t e = 0; e < entries; ++e) {
            const size_t id_size = version < 1 ? 2 : 4;
            if (n - q < id_size + 1) return std::nullopt;
            const uint64_t id = be_sized(v + q, static_cast<unsigned>(id_size));
            q += id_size;
            const unsigned count = v[q++];
            const size_t each = wide ? 2 : 1;
            if ((n - q) / each < count) return std::nullopt;
            for (unsigned c = 0; c < count; ++c, q += each) {
              const uint32_t index =
                  wide ? (unsigned{v[q]} << 8 | v[q + 1]) & 0x7FFF
                       : v[q] & 0x7Fu;
              if (id == primary) associated.push_back(index);
            }
          }
        }
      }
    }
  }
  if (!iloc_right || !located.primary_found) return std::nullopt;
  for (const uint32_t index : associated) {
    if (index >= 1 && index <= properties.size() && properties[index - 1]) {
      return properties[index - 1];
    }
  }
  return std::nullopt;
}

// The meta box of an ISO media file, read whole; false when it has none
// within the file or it is larger than is read.
bool read_meta(const picture_file& file, std::vector<unsigned char>& meta) {
  int64_t at = 0;
  for (int n = 0; n < max_top_boxes && at < file.size; ++n) {
    iso_box box;
    if (!file_box(file, at, box)) return false;
    if (n == 0 && memcmp(box.type, "ftyp", 4) != 0) return false;
    if (memcmp(box.type, "meta", 4) == 0) {
      if (box.end > file.size || box.end - box.payload > max_meta_bytes) {
        return false;
      }
      meta.resize(static_cast<size_t>(box.end - box.payload));
      return read_at(file, box.payload, meta.data(), meta.size());
    }
    at = box.end;
  }
  return false;
}

// Reads a JPEG XL SizeHeader's bits, lowest first.
struct bit_reader {
  const unsigned char* p;
  size_t size;
  size_t bit = 0;
  bool past_end = false;

  uint32_t take(unsigned count) {
    uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i, ++bit) {
      if (bit / 8 >= size) {
        past_end = true;
        return 0;
      }
      v |= uint32_t{(p[bit / 8] >> (bit % 8)) & 1u} << i;
    }
    return v;
  }
  // A side of 1 to 2^30, as U32(Bits(9) + 1, Bits(13) + 1, Bits(18) + 1,
  // Bits(30) + 1).
  uint32_t side() {
    static const unsigned bits[] = {9, 13, 18, 30};
    return 1 + take(bits[take(2)]);
  }
};

// The size a codestream's SizeHeader declares, from its first bytes.
std::optional<picture_size> jxl_codestream_size(const unsigned char* p,
                                                size_t size) {
  if (size < 2 || p[0] != 0xFF || p[1] != 0x0A) return std::nullopt;
  bit_reader in{p + 2, size - 2};
  const bool small = in.take(1) != 0;
  const uint64_t height = small ? (in.take(5) + 1) * 8 : in.side();
  const unsigned ratio = in.take(3);
  uint64_t width = 0;
  if (ratio == 0) {
    width = small ? (in.take(5) + 1) * 8 : in.side();
  } else {
    static const unsigned ratios[][2] = {{1, 1},  {12, 10}, {4, 3}, {3, 2},
                                         {16, 9}, {5, 4},   {2, 1}};
    width = height * ratios[ratio - 1][0] / ratios[ratio - 1][1];
  }
  if (in.past_end || width > INT32_MAX || height > INT32_MAX) {
    return std::nullopt;
  }
  return picture_size{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

iso_picture iso_picture_kind(const picture_file& file) {
  unsigned char head[64];
  const size_t got = static_cast<size_t>(std::min<int64_t>(64, file.size));
  if (got < 16 || !read_at(file, 0, head, got) ||
      memcmp(head + 4, "ftyp", 4) != 0) {
    return iso_picture::none;
  }
  const size_t end = std::min<size_t>(be32(head), got);
  bool heif = false;
  // The major brand, then the compatible ones past the minor version.
  for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
    const unsigned char* brand = head + at;
    if (memcmp(brand, "avif", 4) == 0 || memcmp(brand, "avis", 4) == 0) {
      return iso_picture::avif;
    }
    for (const char* b :
         {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
      if (memcmp(brand, b, 4) == 0) heif = true;
    }
  }
  return heif ? iso_picture::heif : iso_picture::none;
}

std::optional<picture_size> plain_iso_size(const picture_file& file) {
  if (iso_picture_kind(file) == iso_picture::none) return std::nullopt;
  std::vector<unsigned char> meta;
  if (!read_meta(file, meta)) return std::nullopt;
  return meta_primary_size(meta);
}

std::optional<picture_size> plain_jxl_size(const picture_file& file) {
  // The SizeHeader's longest: 2 + 1 + 32 + 3 + 32 bits.
  constexpr size_t size_header_bytes = 12;
  unsigned char head[size_header_bytes];
  const size_t got =
      static_cast<size_t>(std::min<int64_t>(size_header_bytes, file.size));
  if (got < 2 || !read_at(file, 0, head, got)) return std::nullopt;
  if (head[0] == 0xFF && head[1] == 0x0A) {
    return jxl_codestream_size(head, got);
  }
  if (got < sizeof jxl_signature ||
      memcmp(head, jxl_signature, sizeof jxl_signature) != 0) {
    return std::nullopt;
  }
  // The codestream's first bytes, from jxlc or the jxlp boxes in order
  // (each after its 4-byte index).
  std::vector<unsigned char> stream;
  int64_t at = sizeof jxl_signature;
  for (int n = 0;
       n < max_top_boxes && at < file.size && stream.size() < size_header_bytes;
       ++n) {
    iso_box box;
    if (!file_box(file, at, box)) return std::nullopt;
    const bool whole = memcmp(box.type, "jxlc", 4) == 0;
    const bool part = memcmp(box.type, "jxlp", 4) == 0;
    if (whole || part) {
      const int64_t from = box.payload + (part ? 4 : 0);
      const int64_t until = std::min(box.end, file.size);
      const size_t take = static_cast<size_t>(std::clamp<int64_t>(
          until - from, 0, int64_t(size_header_bytes - stream.size())));
      const size_t had = stream.size();
      stream.resize(had + take);
      if (!read_at(file, from, stream.data() + had, take)) return std::nullopt;
      if (whole) break;
    }
    at = box.end;
  }
  return jxl_codestream_size(stream.data(), stream.size());
}

picture_data iso_box_data(const picture_file& file) {
  unsigned char head[sizeof jxl_signature];
  if (!read_at(file, 0, head, sizeof head)) return picture_data::whole;
  const bool jxl = memcmp(head, jxl_signature, sizeof head) == 0;
  if (!jxl && memcmp(head + 4, "ftyp", 4) != 0) return picture_data::whole;
  int64_t at = 0;
  for (int n = 0; n < max_top_boxes && at < file.size; ++n) {
    // The file ends inside a box's header, or before the box's end; a
    // malformed header is its decoder's to judge.
    iso_box box;
    if (file.size - at < 8) return picture_data::cut;
    if (!file_box(file, at, box)) return picture_data::whole;
    if (box.end > file.size) return picture_data::cut;
    if (!jxl && memcmp(box.type, "meta", 4) == 0 &&
        box.end - box.payload <= max_meta_bytes) {
      std::vector<unsigned char> meta(
          static_cast<size_t>(box.end - box.payload));
      if (!read_at(file, box.payload, meta.data(), meta.size())) {
        return picture_data::cut;
      }
      for (size_t q = 4; q < meta.size();) {
        iso_box inner;
        if (!inner_box(meta, q, meta.size(), inner)) break;
        q = static_cast<size_t>(inner.end);
        iloc_walk walk;
        if (memcmp(inner.type, "iloc", 4) == 0 &&
            walk_iloc(meta.data() + inner.payload,
                      static_cast<size_t>(inner.end - inner.payload), 0,
                      walk) &&
            walk.furthest > uint64_t(file.size)) {
          return picture_data::cut;
        }
      }
    }
    at = box.end;
  }
  return picture_data::whole;
}
