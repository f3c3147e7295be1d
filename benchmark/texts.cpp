/*
 * Defines the program's texts in several storage forms, and the form decides which output routine
 * can print a text. In a block each line carries its own NUL, and the literal's closing NUL then
 * forms the empty line that ends the block. Texts for DOS end at a dollar sign, and the banner is
 * turned into an XOR chain at compile time. The high byte values are half and full block
 * characters of the PC's code page 437, which draw the boxes and the logo.
 */
#include "benchmark/texts.h"

#include <stddef.h>

namespace {

// Each stored byte is the previous one XOR a character, so a reader gets the text back by XORing
// neighbours. N counts the literal's NUL, which the loop leaves out.
template <size_t N> constexpr ChainedText chain_text(const char (&text)[N], uint8_t seed)
{
    // The seed and at least one repeated byte to mark the end take two of the 46 bytes.
    static_assert(N - 1 <= CHAINED_TEXT_BYTES - 2, "the chained text holds at most 44 characters");
    ChainedText chained{};
    chained.bytes[0] = seed;
    for (size_t i = 0; i + 1 < N; i++)
        chained.bytes[i + 1] = (uint8_t)(chained.bytes[i] ^ (uint8_t)text[i]);
    // Equal neighbours end the text; the rest of the bytes repeat the last one.
    for (size_t i = N; i < CHAINED_TEXT_BYTES; i++)
        chained.bytes[i] = chained.bytes[N - 1];
    return chained;
}

} // namespace

// Adjacent literals join, so these repeat a character across a box edge. The counts 41 and 48
// equal the width of the lines between the side bars; a line of another length would break the
// right edge.
#define TIMES_8(s) s s s s s s s s
#define TIMES_41(s) TIMES_8(s) TIMES_8(s) TIMES_8(s) TIMES_8(s) TIMES_8(s) s
#define TIMES_48(s) TIMES_8(s) TIMES_8(s) TIMES_8(s) TIMES_8(s) TIMES_8(s) TIMES_8(s)

// From the seed 0x5A, V (0x56) is stored as 0x0C and E (0x45) as 0x49. The 41 characters fill
// bytes 1 to 41, and bytes 42 to 45 repeat the last.
const ChainedText banner_text = chain_text("VELOQUARK Hard Disk Performance Benchmark", 0x5A);

// The sizes are in KB, half the sector counts of block_size_table: 32 matches the 64-sector row,
// and the default 64 the first row.
const char help_block[] = "This is a Benchmark Test program, to test the\0"
                          "perfomance of the hard drive. Just type \"VloQuark\"\0"
                          "followed by a ENTER to run it. If you want to\0"
                          "change the block size, just type the program name\0"
                          "followed by /BlockSize and then ENTER. You have\0"
                          "6 choices, /32 /16 /8 /4 /2 /1, VELOQUARK defaults\0"
                          "to a 64 KB block size.\0"
                          "If there are multiple drives on your system, there\0"
                          "is a choice of which 2 drives to test. Just type\0"
                          "/d:# and Vloquark will test those 2 consecutive\0"
                          "drives. Try /d:#,# to choose any 2 drives on the\0"
                          "system.\0";

// Even a single line needs its own NUL, or the empty line that ends the block would be missing.
const char usage_error_block[] = "Please type Vloquark/? for help.\0";

// DOS stops at the first dollar sign, so the text itself cannot contain one, and it adds no line
// end of its own.
const char memory_message[] = "VELOQUARK cannot get DOS to release memory.\r\n"
                              "Reboot your system and try again.\r\n$";
const char buffer_message[] = "VELOQUARK cannot get memory for its transfer buffer.\r\n$";
const char no_drive_message[] =
    "\xDE" TIMES_41("\xDF") "\xDD\r\n"
                            "\xDE  There is no hard drive on this system  \xDD\r\n"
                            "\xDE" TIMES_41("\xDC") "\xDD\r\n$";

const char title_text[] = "V E L O  Q U A R K";
const char version_text[] = "Version  1.3";

// Drawn at offset 12, the four blanks move the word to offsets 16 to 20, just ahead of the drive
// number at 23.
const char drive_panel_title[] = "    Drive";
// The blanks leave offsets 7 to 12 for the figure, six cells such as 1023.9; a longer one would
// run into the unit.
const char size_label[] = "Size:       MB";
const char bytes_read_label[] = "Bytes Read:      KB";
const char cylinders_label[] = "Cylinders: ";
const char heads_label[] = "Heads:";
const char sectors_label[] = "Sect/Trk:";
const char block_size_label[] = "Block Size:    KB";
const char results_panel_title[] = "Hard Drive";
// The order must follow the test numbers: label i goes to row 17 + i, and test n writes its figure
// on row 16 + n. The gap after the colon holds the figure at panel offsets 23 to 29.
const char* const result_labels[7] = {
    "  Random Xfer Rate  :        KB/sec", //
    "  Sequen Xfer Rate  :        KB/sec", //
    "  Buffrd Xfer Rate  :        KB/sec", //
    "  Average Seek Time :        ms",     //
    "  Maximum Seek Time :        ms",     //
    "  Track-Track Time  :        ms",     //
    "Perf Index PS/2 30  :                ",
};
const char family_label[] = "ZEMO";
const char notice_block[] = "   This is a benchmark test program,\0"
                            "testing the efficiency of your hard\0"
                            "drive. Please wait while the test is\0"
                            "in progress. Press Esc to exit.\0";

const char cylinder_map_label[] = "Cylinder Map";

// The eighth line is one character too long: the ninth line's first blank covers its full stop.
const char explanation_block[] =
    " VELOQUARK is a benchmark test program that measures the efficiency of\0"
    " your hard drive, providing data transfer rates and seek times:\0"
    " \0"
    " Random Xfer Rate  : Calculated by reading data from random cylinders.\0"
    " Sequen Xfer Rate  : Calculated by reading data from consecutive cylinders.\0"
    " Buffrd Xfer Rate  : Calculated by reading data from a single cylinder.\0"
    " Maximum Seek Time : Calculated by seeking the first and last cylinder.\0"
    " Average Seek Time : Calculated by seeking random cylinders throughout the drive.\0"
    " Track-Track Time  : Calculated by seeking through consecutive cylinders.\0"
    " Perf Index PS/2 30: Calculated by comparing results with a PS/2 Model 30.\0";

// Lines are padded to equal width, so the block paints a full rectangle. The blank line is made of
// spaces, since an empty one would end the block.
const char instruction_block[] = "  To change the block size please \0"
                                 "  type /? after the program name. \0"
                                 "                                  \0"
                                 "  Please hit any key to begin     \0"
                                 "  program, hit esc to quit.       \0";

// A platter seen from above, then the maker's name.
const char logo_blocks[] = "     \xDC\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDC\xDC     \0"
                           "   \xDB\xDB\xDF\xDF      \xDF\xDF\xDB\xDB   \0"
                           "  \xDB\xDB    \xDC\xDC\xDC\xDC    \xDB\xDB  \0"
                           "  \xDB\xDB    \xDF\xDF\xDF\xDF    \xDB\xDB  \0"
                           "   \xDB\xDB\xDC\xDC      \xDC\xDC\xDB\xDB   \0"
                           "     \xDF\xDF\xDB\xDB\xDB\xDB\xDB\xDB\xDF\xDF     \0"
                           "\0"
                           "    K E S T R A     \0"
                           "T E C H N O L O G Y \0";

// Each line is 50 cells wide, 48 between the side bars, and the next box keeps the same size of
// five lines.
const char not_responding_box[] =
    "\xDE" TIMES_48("\xDF") "\xDD\0"
                            "\xDE   Your disk has not responded to any command,  \xDD\0"
                            "\xDE   VELOQUARK must assume that your drive is     \xDD\0"
                            "\xDE   bad and can't continue.                      \xDD\0"
                            "\xDE" TIMES_48("\xDC") "\xDD\0";

const char read_error_box[] =
    "\xDE" TIMES_48("\xDF") "\xDD\0"
                            "\xDE   During subsequent reads several read errors  \xDD\0"
                            "\xDE   have occured. Please hit any key to continue \xDD\0"
                            "\xDE   or hit Esc to exit.                          \xDD\0"
                            "\xDE" TIMES_48("\xDC") "\xDD\0";
