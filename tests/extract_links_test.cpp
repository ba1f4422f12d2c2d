// The link scanner, from input file bytes to link list file bytes.
#include "extract/extract_links.h"

#include <gtest/gtest.h>

#include <string>

#include "expected.h"
#include "fault_seam.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;

// What a scan of a page left: the link list, and the input's flags.
struct ScanEnd {
  std::string links;
  StreamState input_state;
};

// The scan of `html`, its input read in transfers of at most `cut` bytes
// when `cut` is not 0.
ScanEnd scan_of(const std::string& html, std::size_t cut = 0) {
  TempDir dir;
  write_bytes(dir.file("in.html"), html);
  FaultSeam faults;
  if (cut != 0) {
    faults.limit_transfers(Call::read, {cut});
  }
  StreamState input_state;
  {
    TextInputFile input = open_input(dir.file("in.html").c_str());
    TextOutputFile output = open_output(dir.file("out.txt").c_str());
    extract_links(input, output);
    input_state = stream_state(input);
  }
  return ScanEnd{read_bytes(dir.file("out.txt")), input_state};
}

std::string link_list_of(const std::string& html, std::size_t cut = 0) { return scan_of(html, cut).links; }

struct ScanCase {
  const char* name;
  std::string html;
  std::string links;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class Scan : public testing::TestWithParam<ScanCase> {};

// Short transfers put the chunks across transfer edges, where the scan
// takes them from its own buffer rather than in place.
TEST_P(Scan, WritesTheLinkList) {
  EXPECT_EQ(link_list_of(GetParam().html), GetParam().links);
  constexpr std::size_t cuts[] = {1, 7, 64};
  for (const std::size_t cut : cuts) {
    EXPECT_EQ(link_list_of(GetParam().html, cut), GetParam().links) << "transfers of " << cut << " bytes";
  }
}

// A text of `length` characters that holds no quote, "<" or line feed.
std::string filler(std::size_t length) { return {std::string(length, 'w')}; }

// The most characters that one of the scan's reads takes.
constexpr std::size_t longest_piece = chunk_limit - 1;

const std::string long_address = "http://" + filler(longest_piece - 12);

// One byte short of a transfer: a line feed at byte 1, a first chunk cut by
// the limit, and a link whose chunk, two short of the limit, runs to the
// transfer's last byte but one.
constexpr std::size_t edge_text = TextInputFile::transfer_size - 1 - 4 - (longest_piece - 1) - 12;
static_assert(edge_text + 12 == longest_piece - 2,
              "the page's last chunk must end at the transfer's edge, two short of the limit");
const std::string transfer_edge_page =
    "x\n\"<" + filler(longest_piece - 1) + "\"http://a/\">" + filler(edge_text);

INSTANTIATE_TEST_SUITE_P(
    Pages, Scan,
    testing::Values(
        ScanCase{"empty_input", "", ""},
        ScanCase{"anchor", "<a href=\"http://example.com/\">Home</a>\r\n", "http://example.com/\tHome\r\n"},
        ScanCase{"attribute_before_href", "<a class=\"nav\" href=\"http://x.org/a\" title=\"t\">Go</a>",
                 "http://x.org/a\tGo\r\n"},
        ScanCase{"not_a_link_start",
                 "<a href='http://a/'>1</a><a href=http://b/>2</a><a href=\"HTTP://c/\">3</a>"
                 "<a href=\"https://d/\">4</a><a href=\" http://e/\">5</a>",
                 ""},
        ScanCase{"first_of_two_values", "<a href=\"http://one/\" data-x=\"http://two/\">T</a>",
                 "http://one/\tT\r\n"},
        ScanCase{"line_breaks_in_text", "<a href=\"http://a/\">one\r\ntwo\r\r\nthree\rfour</a>",
                 "http://a/\tone two\r three\rfour\r\n"},
        ScanCase{"closing_tag_at_once", "<a href=\"http://a/\"></a>", "http://a/\t\r\n"},
        ScanCase{"text_begins_with_markup", "<a href=\"http://a/\"><b>bold</b></a>", "http://a/\t\r\n"},
        ScanCase{"image_and_style_sheet",
                 "<img src=\"http://i/p.png\" alt=\"\">caption<br>"
                 "<link rel=\"stylesheet\" href=\"http://s/c.css\">\r\n<p>",
                 "http://i/p.png\tcaption\r\nhttp://s/c.css\t \r\n"},
        ScanCase{"comment", "<!-- \"http://old/\" -->after<p>", "http://old/\tafter\r\n"},
        ScanCase{"angle_ends_the_address", "<a href=\"http://a/>\">T</a>", "http://a/>\tT\r\n"},
        ScanCase{"angle_in_address_and_attribute", "<a href=\"http://a/?x>y\" title=\"p>q\">T</a>",
                 "http://a/?x>y\tq\">T\r\n"},
        ScanCase{"tabs_and_spaces_kept", "<a href=\"http://a/\"> \tspaced\t </a>",
                 "http://a/\t \tspaced\t \r\n"},
        ScanCase{"line_feed_in_address", "<a href=\"http://a/\r\nb\">T</a>", "http://a/\r\nb\tT\r\n"},
        ScanCase{"no_tag_end", "<script>var u = \"http://a/\";</script><a href=\"http://b/\">B</a>",
                 "http://b/\tB\r\n"},
        ScanCase{"no_closing_quote", "<a href=\"http://a/>A</a>", ""},
        ScanCase{"bytes_pass_unchanged", "<a href=\"http://\xe9\xff/\">\x80\xff</a>",
                 "http://\xe9\xff/\t\x80\xff\r\n"},
        ScanCase{"zero_in_address", "<a href=\"http://a\0b/\">T</a>"s, ""},
        ScanCase{"zero_in_text", "<a href=\"http://a/\">T\0U</a>"s, "http://a/\tT\r\n"},
        ScanCase{"mark_ends_the_data", "<a href=\"http://a/\">A</a>\x1a<a href=\"http://b/\">B</a>",
                 "http://a/\tA\r\n"},
        ScanCase{"mark_inside_text", "<a href=\"http://a/\">A\x1a</a>", ""},
        ScanCase{"only_quotes", std::string(1000, '"'), ""},
        ScanCase{"text_without_following_tag", "<a href=\"http://a/\">A</a><a href=\"http://b/\">B\r\n",
                 "http://a/\tA\r\n"},
        // The chunk starts at the class attribute's quote, so the address's
        // closing quote falls beyond 255 characters; the next chunk starts
        // at that closing quote and finds the second address.
        ScanCase{"address_cut_by_the_limit",
                 "<a class=\"" + filler(20) + "\" href=\"" + long_address + "\" alt=\"http://z/\">Z</a>",
                 "http://z/\tZ\r\n"},
        ScanCase{"text_cut_by_the_limit", "<a href=\"http://a/\">" + filler(longest_piece + 45) + "</a>",
                 "http://a/\t" + filler(longest_piece - 12) + "\r\n"},
        ScanCase{"link_start_across_the_cut", "\"" + filler(longest_piece - 5) + "\"http://a/\">A</a>", ""},
        ScanCase{"long_text_before_first_quote", filler(longest_piece + 145) + "<a href=\"http://a/\">A</a>",
                 "http://a/\tA\r\n"},
        ScanCase{"last_chunk_at_the_limit", "<a href=\"http://a/\">" + filler(longest_piece - 12),
                 "http://a/\t" + filler(longest_piece - 12) + "\r\n"},
        ScanCase{"last_chunk_one_short_of_the_limit", "<a href=\"http://a/\">" + filler(longest_piece - 13),
                 ""},
        ScanCase{"one_slash", "<a href=\"http:/x\">X</a>", ""},
        ScanCase{"quote_and_h_before_the_link_start", "<a title=\"home\" href=\"http://a/\">A</a>",
                 "http://a/\tA\r\n"},
        ScanCase{"quoted_colons_before_the_link_start",
                 "<a title=\"abcd:\" data-u=\"https://b/\" href=\"http://a/\">A</a>", "http://a/\tA\r\n"},
        ScanCase{"zero_before_the_link_start", "<p>\"x\0\"http://a/\">A</a>"s, ""},
        // A CR at the end of the first transfer, and a second one
        // alone in the last transfer: the chunk is 254 characters long and
        // meets the end, or 255 and is written.
        ScanCase{"cr_carried_into_the_end", transfer_edge_page + "\r", ""},
        ScanCase{"cr_carried_into_a_lone_cr", transfer_edge_page + "\r\r",
                 "http://a/\t" + filler(edge_text) + "\r\r\r\n"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// The link start is found wherever its quote falls within the sixteen-byte
// blocks that the search takes at a time.
TEST(Scan, FindsTheLinkStartAtEveryOffsetOfItsQuote) {
  for (std::size_t offset = 0; offset < 32; ++offset) {
    SCOPED_TRACE(testing::Message() << "the link start's quote at offset " << offset << " of the chunk");
    std::string html = "<p>";
    if (offset > 0) html.append("\"").append(offset - 1, 'y');
    EXPECT_EQ(link_list_of(html.append("\"http://a/\">A</a>")), "http://a/\tA\r\n");
  }
}

// The scan ends with the flags of the read that met the end of the data, as
// read_until leaves them: a chunk that met it keeps end_of_file alone; a
// skip that met it, with or without characters, is followed by a refused
// chunk, which sets failed.
TEST(ScanStreams, EndsWithTheFlagsOfTheReadThatMetTheEnd) {
  struct Ending {
    const char* html;
    StreamState state;
  };
  for (const Ending ending : {Ending{"", ended_empty}, Ending{"<a href=\"http://a/\">A</a>tail", ended_empty},
                              Ending{"<p>\"abc", ended}, Ending{"<a href=\"http://a/\">A", ended}}) {
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << ending.html << " in transfers of " << cut);
      EXPECT_TRUE(scan_of(ending.html, cut).input_state == ending.state);
    }
  }
}

TEST(ScanStreams, EndsAtOnceOnAnInputThatFailedToOpen) {
  TempDir dir;
  TextInputFile input = open_input(dir.file("missing").c_str());
  TextOutputFile output = open_output(dir.file("out.txt").c_str());
  extract_links(input, output);
  EXPECT_TRUE(stream_state(input).failed);
  EXPECT_FALSE(at_end(input));
}

TEST(ScanStreams, RunsToTheEndWhenTheOutputFailedToOpen) {
  TempDir dir;
  write_bytes(dir.file("in.html"), R"(<a href="http://a/">A</a><a href="http://b/">B</a>)");
  TextInputFile input = open_input(dir.file("in.html").c_str());
  TextOutputFile output = open_output(dir.file("missing/out.txt").c_str());
  extract_links(input, output);
  EXPECT_TRUE(at_end(input));
  EXPECT_FALSE(stream_state(output).bad);
}

}  // namespace
