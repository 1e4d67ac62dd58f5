// The marker extraction of "Tarvik.kerbix", driven by member name as the
// pages drive it.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kerbix/register.hpp"
#include "platform/codec/codec.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/failure.hpp"
#include "platform/object/registry.hpp"
#include "platform/text/gbk_text.hpp"
#include "tests/support/held_text.hpp"

namespace {

using platform::variant;

// Gives a new object at each call, so no positions or results pass from one test to another. The
// class is registered on the first call only, through the initialization of the static.
platform::object_ref new_extraction() {
    static const bool registered = [] {
        kerbix_register(platform::objects());
        return true;
    }();
    (void)registered;
    return platform::create_object(u"Tarvik.kerbix");
}

// One side of an extraction: marker, direction, count and tag.
struct side {
    std::u16string marker;
    std::u16string direction;
    std::int16_t count = 0;
    std::u16string tag;
};

// A side that gives its marker alone, as types 0 and 1 read it.
side marker(std::u16string text) { return {std::move(text), u"", 0, u""}; }

// Sets all ten inputs, so a second call on the same object replaces everything the first one put.
// What then remains of the first run is the object's own state. The type comes as a variant
// because some tests pass text, null or numbers too large for it.
void set_extraction(platform::object& x, variant type, variant text, const side& start, const side& end) {
    x.put("inputStr", std::move(text));
    x.put("inputTag1", variant(start.marker));
    x.put("inputNum1", platform::i16(start.count));
    x.put("inputPos1", variant(start.direction));
    x.put("inputTag1Tag", variant(start.tag));
    x.put("inputTag2", variant(end.marker));
    x.put("inputNum2", platform::i16(end.count));
    x.put("inputPos2", variant(end.direction));
    x.put("inputTag2Tag", variant(end.tag));
    // The value is put as it is: type_value_test calls this outside any try block, so an
    // unsuitable type must be accepted here and fail in manage.
    x.put("inputType", std::move(type));
}

// Copies the text, because the variant that get returns is gone at the end of the expression.
std::u16string output_of(platform::object& x) { return std::u16string(x.get("outputStr").text()); }

// Gives the number of the failure raised by manage, or 0 when it succeeds. Other exceptions pass
// through and fail the test.
std::int32_t failure_of_manage(platform::object& x) {
    try {
        x.call("manage", {});
    } catch (const platform::failure& f) {
        return f.number();
    }
    return 0;
}

// --- Rules of the three types, one extraction on a fresh object per row ---

constexpr std::nullopt_t raises_invalid_argument = std::nullopt;

struct extraction_case {
    const char* name;
    // In type 2 an absent end marker counts as position 0. For
    // type2_end_marker_absent_keeps_tag_length, positions counted from 1, the start is 1 and the
    // end tag has 4 units, so the length is 0 + 4 - 1 = 3 and the result is "<d>".
    std::int16_t type;
    std::u16string text;
    side start;
    side end;
    // No value means that manage has to raise an invalid argument; an empty text is an ordinary
    // result and a different outcome.
    std::optional<std::u16string> result;
};

void PrintTo(const extraction_case& c, std::ostream* os) { *os << c.name; }

// With positions counted from 1, type 0 takes end position + end marker length - start position
// units. "[" at 3 and an absent "#" give 0 + 1 - 3 = -2, which raises; "[" at 1 and an absent "##"
// give 0 + 2 - 1 = 1, which yields "[". An absent start marker gives empty text instead. In type
// 2, a forward step that finds no tag lets the next step begin near the start of the text: in
// "xx<a>START....", the second step finds the "<a>" that lies before START.
const extraction_case extraction_cases[] = {
    {"type0_marker_through_marker", 0, u"ab[x]cd{y}ef", marker(u"["), marker(u"}"), u"[x]cd{y}"},
    {"type1_between_markers", 1, u"ab[x]cd{y}ef", marker(u"["), marker(u"}"), u"x]cd{y"},
    {"type0_end_marker_absent", 0, u"ab[x]cd{y}ef", marker(u"["), marker(u"#"), raises_invalid_argument},
    {"type1_end_marker_absent", 1, u"ab[x]cd{y}ef", marker(u"["), marker(u"#"), raises_invalid_argument},
    {"type0_start_marker_absent", 0, u"ab[x]cd{y}ef", marker(u"#"), marker(u"}"), u""},
    {"type1_start_marker_absent", 1, u"ab[x]cd{y}ef", marker(u"#"), marker(u"}"), u""},
    {"type0_absent_end_marker_longer_than_start_offset", 0, u"[ab", marker(u"["), marker(u"##"), u"["},
    {"type1_adjacent_markers", 1, u"a[]b", marker(u"["), marker(u"]"), u""},
    {"type1_end_marker_empty", 1, u"ab[x]cd{y}ef", marker(u"["), marker(u""), u""},
    {"type0_end_marker_before_start", 0, u"}ab[x]", marker(u"["), marker(u"}"), raises_invalid_argument},
    {"type2_back_one_and_back_one", 2, u"<t><a>M1</a></t><t><a>M2</a></t>END", {u"M1", u"-", 1, u"<t>"},
     {u"END", u"-", 1, u"</t>"}, u"<t><a>M1</a></t><t><a>M2</a></t>"},
    {"type2_back_one_and_back_two", 2, u"<t><a>M1</a></t><t><a>M2</a></t>END", {u"M1", u"-", 1, u"<t>"},
     {u"END", u"-", 2, u"</t>"}, u"<t><a>M1</a></t>"},
    {"type2_forward_start_back_two_end", 2, u"xxSTARTyy<t>1</t><t>2</t>zzEND", {u"START", u"+", 1, u"<t>"},
     {u"END", u"-", 2, u"</t>"}, u"<t>1</t>"},
    {"type2_back_start_forward_end", 2, u"<d>A</d>ID1<t>row</t>tail</t>", {u"ID1", u"-", 1, u"<d>"},
     {u"<t>", u"+", 1, u"</t>"}, u"<d>A</d>ID1<t>row</t>"},
    {"type2_forward_end_two_passes", 2, u"S<b>1</b>E</b>2</b>3</b>", {u"S", u"-", 0, u"S"},
     {u"E", u"+", 2, u"</b>"}, u"S<b>1</b>E</b>2</b>"},
    {"type2_count_zero_keeps_anchors", 2, u"aaMARKbb", {u"MARK", u"-", 0, u"x"}, {u"bb", u"-", 0, u"b"},
     u"MARKb"},
    {"type2_back_two_tags", 2, u"<a>1<a>2<a>3M#", {u"M", u"-", 2, u"<a>"}, {u"#", u"-", 0, u"#"},
     u"<a>2<a>3M#"},
    {"type2_back_to_first_character", 2, u"<a>1<a>2<a>3M#", {u"M", u"-", 3, u"<a>"}, {u"#", u"-", 0, u"#"},
     u"<a>1<a>2<a>3M#"},
    {"type2_marker_in_first_place_is_its_own_start", 2, u"Mab#", {u"M", u"-", 1, u"<a>"},
     {u"#", u"-", 0, u"#"}, u"Mab#"},
    {"type2_forward_pass_restarts_near_beginning", 2, u"xx<a>START....", {u"START", u"+", 2, u"<a>"},
     {u"....", u"-", 0, u"...."}, u"<a>START...."},
    {"type2_forward_guard_at_text_end", 2, u"ab[STARTx", {u"START", u"+", 1, u"x"}, {u"x", u"-", 0, u"x"},
     u""},
    {"type2_end_marker_absent_keeps_tag_length", 2, u"<d>A</d>", {u"<d>", u"-", 1, u"<d>"},
     {u"zz", u"-", 1, u"</d>"}, u"<d>"},
    {"type2_start_marker_absent", 2, u"<d>A</d>", {u"zz", u"-", 1, u"<d>"}, {u"A", u"+", 1, u"</d>"}, u""},
    {"type3_gives_empty_text", 3, u"ab[x]cd{y}ef", marker(u"["), marker(u"}"), u""},
    {"type_minus1_gives_empty_text", -1, u"ab[x]cd{y}ef", marker(u"["), marker(u"}"), u""},
    {"type0_empty_text", 0, u"", marker(u"["), marker(u"}"), u""},
    {"type1_empty_text", 1, u"", marker(u"["), marker(u"}"), u""},
    {"type2_empty_text", 2, u"", {u"[", u"-", 1, u"<"}, {u"}", u"+", 1, u">"}, u""},
    // Positions count UTF-16 units: a character outside the basic plane is
    // two of them.
    {"type0_chinese_markers", 0, u"即时比分【甲队】对【乙队】完", marker(u"【"), marker(u"】"), u"【甲队】"},
    {"type2_chinese_tags", 2, u"<表><行>甲队</行></表><表><行>乙队</行></表>尾", {u"乙队", u"-", 1, u"<表>"},
     {u"尾", u"-", 1, u"</表>"}, u"<表><行>乙队</行></表>"},
    {"type2_forward_guard_counts_units", 2, u"ab[开始𠀀", {u"开始", u"+", 1, u"𠀀"}, {u"𠀀", u"-", 0, u"𠀀"},
     u"𠀀"},
    // U+4E64 and U+4E7C are the pairs 81 61 and 81 74, whose trail bytes
    // are those of "a" and "t": held as bytes, a marker or tag is not found
    // in them. U+0E01 is not in code page 936: a marker with it is searched
    // in the text.
    {"type0_marker_not_found_in_trail_byte", 0, u"\u4E64a]", marker(u"a"), marker(u"]"), u"a]"},
    {"type2_back_tag_not_found_in_trail_byte", 2, u"a<\u4E64M#", {u"M", u"-", 1, u"a"}, {u"#", u"-", 0, u"#"},
     u"a<\u4E64M#"},
    {"type2_forward_tag_not_found_in_trail_byte", 2, u"S\u4E7Ct#", {u"S", u"+", 1, u"t"}, {u"#", u"-", 0, u"#"},
     u"t#"},
    {"type0_marker_outside_code_page_is_absent", 0, u"ab[x]", marker(u"["), marker(u"\u0E01"),
     raises_invalid_argument},
    {"type2_region_at_both_ends", 2, u"\u4E64a\u4E7C", {u"\u4E64", u"-", 0, u"a"},
     {u"\u4E7C", u"-", 0, u"\u4E7C"}, u"\u4E64a\u4E7C"},
};

class extraction_cases_test : public testing::TestWithParam<extraction_case> {};

// Each text also as its code page 936 bytes where they read back as it, as
// a relayed upstream page is held: searched as bytes, it gives the same.
TEST_P(extraction_cases_test, gives_region_or_fails) {
    const extraction_case& c = GetParam();
    // The encoding loses characters outside code page 936, such as U+20000 in one of the rows, so
    // the bytes are used only after the round trip below has given the same text.
    const std::string bytes = platform::encode_gbk(c.text);
    std::vector<variant> texts = {variant(c.text)};
    if (platform::gbk_encodes_back(bytes) && platform::decode_gbk(bytes) == c.text) {
        texts.push_back(test_support::held_text(bytes));
    }
    // The same expectations apply to both representations, which is what lets the byte search
    // stand in for the text search.
    for (const variant& text : texts) {
        SCOPED_TRACE(text.as_gbk_text() ? "held as bytes" : "text");
        // A new object for each representation: positions kept from the first run could otherwise
        // hide a failed search in the second.
        platform::object_ref x = new_extraction();
        set_extraction(*x, platform::i16(c.type), text, c.start, c.end);
        if (!c.result) {
            EXPECT_EQ(failure_of_manage(*x), platform::invalid_argument_number);
            // A failing manage must also leave the output as empty text.
            EXPECT_EQ(output_of(*x), u"");
            continue;
        }
        x->call("manage", {});
        // Compared as UTF-8 so that a mismatch prints readable Chinese.
        EXPECT_EQ(platform::to_utf8(output_of(*x)), platform::to_utf8(*c.result));
    }
}

INSTANTIATE_TEST_SUITE_P(rules, extraction_cases_test, testing::ValuesIn(extraction_cases),
                         [](const testing::TestParamInfo<extraction_case>& info) { return info.param.name; });

// --- The result and the banner ---

TEST(extraction_output, banner_follows_results_of_more_than_2000_characters) {
    const std::u16string banner = platform::site().component_banner;
    for (std::size_t length : {std::size_t{2000}, std::size_t{2001}, std::size_t{5000}}) {
        std::u16string region(length, u'x');
        region.front() = u'[';
        region.back() = u']';
        platform::object_ref x = new_extraction();
        set_extraction(*x, platform::i16(0), u"ab" + region + u"cd", marker(u"["), marker(u"]"));
        x->call("manage", {});
        const std::u16string expected = length > 2000 ? region + banner : region;
        EXPECT_EQ(output_of(*x), expected) << "length " << length;
    }
}

// A long region of a text held as its code page 936 bytes (as a relayed
// upstream page is) comes out as the region's bytes where they lie in the
// page, Chinese at both of its edges, and the banner's apart; a banner whose
// bytes would not read back (a character outside code page 936) leaves the
// result a text.
TEST(extraction_output, long_region_of_text_held_as_bytes_stays_bytes) {
    // 2 + 2100 + 2 = 2104 characters, enough for the banner to be added. The double-byte
    // characters beside the brackets would show a cut made one byte off.
    const std::u16string region = u"[分" + std::u16string(2100, u'x') + u"比]";
    const std::u16string page = u"前中" + region + u"后";
    const variant held = test_support::held_text(platform::encode_gbk(page));
    // A view of the bytes that held owns, so held has to live until the pointer comparison below.
    const std::string_view page_bytes = held.as_gbk_text()->encoded();
    struct banner_case {
        std::u16string banner;
        bool as_bytes;
    };
    // The second and third banners are the edge cases: one with nothing to add, and one with an
    // emoji that code page 936 cannot encode, which forces the whole result into text.
    for (const banner_case& c :
         {banner_case{u"<!--比分-->", true}, banner_case{u"", true}, banner_case{u"<!--\U0001F600-->", false}}) {
        platform::site_settings site;
        site.component_banner = c.banner;
        platform::set_site(site);
        platform::object_ref x = new_extraction();
        set_extraction(*x, platform::i16(0), u"", marker(u"["), marker(u"]"));
        x->put("inputStr", held);
        x->call("manage", {});
        const variant result = x->get("outputStr");
        // The text has to be right in either representation; the checks after it look at how it is
        // stored.
        EXPECT_EQ(result.text(), region + c.banner);
        // Stops the test on a wrong representation, because as_gbk_text is dereferenced below.
        ASSERT_EQ(result.as_gbk_text() != nullptr, c.as_bytes) << platform::to_utf8(c.banner);
        if (c.as_bytes) {
            const platform::gbk_text& part = *result.as_gbk_text();
            const std::string region_bytes = platform::encode_gbk(region);
            // Equal pointers prove that the result shares the page's storage and is no copy. The
            // two characters before the region take 4 bytes, so it begins at offset 4.
            EXPECT_EQ(part.encoded().data(), page_bytes.data() + page_bytes.find(region_bytes));
            EXPECT_EQ(part.encoded(), region_bytes);
            // The banner is held separately since the page's own bytes after the region are not
            // the banner.
            EXPECT_EQ(part.suffix(), platform::encode_gbk(c.banner));
        }
    }
    // Puts the defaults back, as the settings outlive this test and others read the banner from
    // them.
    platform::set_site(platform::site_settings{});
}

TEST(extraction_output, reads_empty_text_before_any_manage) {
    platform::object_ref x = new_extraction();
    const variant result = x->get("outputStr");
    // The result must be a text from the start, not an empty variant that merely converts to one.
    ASSERT_TRUE(result.is_text());
    EXPECT_EQ(result.text(), u"");
}

TEST(extraction_output, failing_manage_leaves_no_earlier_result) {
    platform::object_ref x = new_extraction();
    set_extraction(*x, platform::i16(0), u"ab[x]cd{y}ef", marker(u"["), marker(u"}"));
    x->call("manage", {});
    ASSERT_EQ(output_of(*x), u"[x]cd{y}");
    // Only the end marker changes; the other inputs stay as they were put. The earlier result was
    // not empty, so an empty output afterwards shows that the failing run cleared it.
    x->put("inputTag2", variant(u"#"));
    EXPECT_EQ(failure_of_manage(*x), platform::invalid_argument_number);
    EXPECT_EQ(output_of(*x), u"");
}

// --- Positions kept between calls on one object ---

struct second_run_case {
    const char* name;
    std::int16_t first_type;
    side first_start;
    side first_end;
    side second_start;
    side second_end;
    std::u16string result;
};

void PrintTo(const second_run_case& c, std::ostream* os) { *os << c.name; }

class second_run_test : public testing::TestWithParam<second_run_case> {};

// The second run has a different start marker; a side set to neither
// direction keeps the position of the first run.
TEST_P(second_run_test, reuses_kept_positions) {
    const second_run_case& c = GetParam();
    const std::u16string text = u"<t>aa</t><t>bb</t><t>cc</t>";
    platform::object_ref x = new_extraction();
    // The first run's output is not checked; it is there for the positions it leaves behind.
    set_extraction(*x, platform::i16(c.first_type), text, c.first_start, c.first_end);
    x->call("manage", {});
    set_extraction(*x, platform::i16(2), text, c.second_start, c.second_end);
    x->call("manage", {});
    EXPECT_EQ(output_of(*x), c.result);
}

// In start_kept_from_type2 the first run steps back from "bb" to the second "<t>". The second run
// names "cc" but gives no direction, so the region still begins at that "<t>" and runs to the last
// "</t>". The direction "x" counts as none in the same way. In the last row, type 0 leaves no end
// position that type 2 could reuse, and the result is empty text, not a failure.
const second_run_case second_run_cases[] = {
    {"start_kept_from_type2", 2, {u"bb", u"-", 1, u"<t>"}, {u"b", u"+", 1, u"</t>"}, {u"cc", u"", 1, u"<t>"},
     {u"c", u"+", 1, u"</t>"}, u"<t>bb</t><t>cc</t>"},
    {"start_kept_from_type0", 0, marker(u"b"), marker(u"b"), {u"cc", u"x", 1, u"<t>"}, {u"c", u"+", 1, u"</t>"},
     u"bb</t><t>cc</t>"},
    {"end_kept_from_type2", 2, {u"cc", u"-", 1, u"<t>"}, {u"c", u"+", 1, u"</t>"}, {u"aa", u"-", 1, u"<t>"},
     {u"a", u"", 1, u"</t>"}, u"<t>aa</t><t>bb</t><t>cc</t>"},
    {"end_never_set_gives_empty_text", 0, marker(u"b"), marker(u"b"), {u"cc", u"-", 1, u"<t>"}, {u"c", u"", 1, u"</t>"},
     u""},
};

INSTANTIATE_TEST_SUITE_P(kept, second_run_test, testing::ValuesIn(second_run_cases),
                         [](const testing::TestParamInfo<second_run_case>& info) { return info.param.name; });

// --- inputType conversion ---

TEST(extraction_type, never_set_acts_as_0) {
    // Neither type, directions, counts nor tags are put, which shows that their initial values
    // suffice for a type 0 run.
    platform::object_ref x = new_extraction();
    x->put("inputStr", variant(u"ab[x]cd{y}ef"));
    x->put("inputTag1", variant(u"["));
    x->put("inputTag2", variant(u"}"));
    x->call("manage", {});
    EXPECT_EQ(output_of(*x), u"[x]cd{y}");
}

struct type_value_case {
    const char* name;
    variant type;
    std::u16string result;
    // 0 means that manage is expected to succeed, matching what failure_of_manage gives then.
    std::int32_t failure;
};

void PrintTo(const type_value_case& c, std::ostream* os) { *os << c.name; }

class type_value_test : public testing::TestWithParam<type_value_case> {};

// Type 2 takes the whole text here, type 0 only the part between the markers.
TEST_P(type_value_test, converts_to_16_bit_integer) {
    const type_value_case& c = GetParam();
    platform::object_ref x = new_extraction();
    // One set of inputs serves both types, so the output tells which ran: type 2 steps from "["
    // back to "<t>" and from "}" on to "</t>", while type 0 stops at the markers and gives
    // "[x]cd{y}".
    set_extraction(*x, c.type, u"<t>ab[x]cd{y}</t>", {u"[", u"-", 1, u"<t>"}, {u"}", u"+", 1, u"</t>"});
    EXPECT_EQ(failure_of_manage(*x), c.failure);
    EXPECT_EQ(output_of(*x), c.result);
}

// 65538 is 65536 + 2: cut to 16 bits it would become 2 and act as type 2, so the overflow row
// shows that the value is range-checked. Empty converts to 0, whereas null is an error of its own.
const type_value_case type_value_cases[] = {
    {"integer_2", platform::i16(2), u"<t>ab[x]cd{y}</t>", 0},
    {"text_2", variant(u"2"), u"<t>ab[x]cd{y}</t>", 0},
    {"text_0", variant(u"0"), u"[x]cd{y}", 0},
    {"empty_acts_as_0", variant(), u"[x]cd{y}", 0},
    {"double_2", variant(2.0), u"<t>ab[x]cd{y}</t>", 0},
    {"text_x", variant(u"x"), u"", platform::type_mismatch_number},
    {"beyond_16_bits", variant(std::int32_t{65538}), u"", platform::overflow_number},
    {"null", variant::null(), u"", platform::invalid_null_number},
};

INSTANTIATE_TEST_SUITE_P(types, type_value_test, testing::ValuesIn(type_value_cases),
                         [](const testing::TestParamInfo<type_value_case>& info) { return info.param.name; });

// --- Members by name ---

TEST(extraction_members, names_match_in_any_letter_case) {
    // The spellings differ from those in set_extraction and from one another, for inputs, method
    // and result alike.
    platform::object_ref x = new_extraction();
    x->put("INPUTSTR", variant(u"ab[x]cd{y}ef"));
    x->put("inputtag1", variant(u"["));
    x->put("InputTag2", variant(u"}"));
    x->put("inputTYPE", platform::i16(0));
    x->call("Manage", {});
    EXPECT_EQ(x->get("outPutStr").text(), u"[x]cd{y}");
}

TEST(extraction_members, inputs_are_put_only_and_the_result_get_only) {
    platform::object_ref x = new_extraction();
    for (const char* name : {"inputStr", "inputTag1", "inputNum1", "inputPos1", "inputTag1Tag", "inputTag2",
                             "inputNum2", "inputPos2", "inputTag2Tag", "inputType"}) {
        try {
            x->get(name);
            // Reached only if get returns. It records a failure without throwing, so the loop goes
            // on to the remaining names.
            ADD_FAILURE() << name << " can be read";
        } catch (const platform::failure& f) {
            EXPECT_EQ(f.number(), platform::member_not_supported_number) << name;
        }
    }
    try {
        // The reverse direction: the result has no put, and the attempt has to raise the same
        // number as reading an input.
        x->put("outputStr", variant(u"x"));
        ADD_FAILURE() << "outputStr can be set";
    } catch (const platform::failure& f) {
        EXPECT_EQ(f.number(), platform::member_not_supported_number);
    }
}

// --- The block-wise searches agree with a plain search ---

// Plants `pattern` at every offset of fillers of many lengths, with decoys
// that match its first and last units only, and checks where the forward
// search (type 0 up to a closing sentinel) and the backward search (type 2
// back from the sentinel) find it.
TEST(extraction_search, finds_what_a_plain_search_finds_at_every_offset) {
    // Lengths of 1, 2, 4 and 13 units, so that short patterns and ones spanning more of a block
    // are both searched.
    for (std::u16string_view pattern : {u"<", u"<b", u"<ab>", u"id='Tableone'"}) {
        std::u16string decoy(pattern);
        // A pattern of one or two units has no inner unit to change, so its decoys are real
        // matches. That is why the expected positions come from find and rfind and not from the
        // planted offset.
        if (decoy.size() > 2) {
            decoy[1] = u'~';
        }
        for (std::size_t length = 0; length < 80; ++length) {
            // Written as a sum because length - pattern.size() would wrap around for a length
            // shorter than the pattern.
            for (std::size_t at = 0; at + pattern.size() <= length; ++at) {
                std::u16string text(length, u'a');
                // Start and spacing vary with the offset, so decoys fall on changing alignments.
                // With spacings of 7 to 11, the decoys of the 13-unit pattern overlap, and a later
                // one overwrites part of the one before.
                for (std::size_t d = at % 7; d + decoy.size() <= length; d += 7 + at % 5) {
                    text.replace(d, decoy.size(), decoy);
                }
                // Planted after the decoys, which could otherwise overwrite it; at least one match
                // is therefore certain.
                text.replace(at, pattern.size(), pattern);
                // Neither sentinel occurs in the fillers, decoys or patterns, so each is found at
                // the very end and nowhere earlier.
                text += u"$#";
                const std::u16string_view view(text);
                const std::size_t first = view.find(pattern);
                const std::size_t last = view.rfind(pattern);

                platform::object_ref x = new_extraction();
                set_extraction(*x, platform::i16(0), text, marker(std::u16string(pattern)), marker(u"#"));
                x->call("manage", {});
                // "#" is the last unit and type 0 includes its end marker, so the region runs from
                // the first match to the end of the text.
                ASSERT_EQ(output_of(*x), text.substr(first))
                    << "forward " << platform::to_utf8(pattern) << " length " << length << " at " << at;

                // The object is reused, but both sides give a direction, so no position of the
                // forward run carries over. One step back from "$" has to land on the last match
                // before it, and the end side stays on "#".
                set_extraction(*x, platform::i16(2), text, {u"$", u"-", 1, std::u16string(pattern)},
                               {u"#", u"-", 0, u"#"});
                x->call("manage", {});
                ASSERT_EQ(output_of(*x), text.substr(last))
                    << "backward " << platform::to_utf8(pattern) << " length " << length << " at " << at;
            }
        }
    }
}

}  // namespace
