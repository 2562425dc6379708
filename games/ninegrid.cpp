/*
 * ninegrid.cpp: the number-place puzzle.
 *
 * A square grid of side cr = c*r is divided into cr blocks of cr squares,
 * either regular rectangles (r wide, c tall) or, with r = 1, irregular
 * "jigsaw" shapes. Every row, column and block must hold each digit 1..cr
 * once (digits above 9 are shown as letters); the X variant adds both
 * main diagonals, and the killer variant replaces the given digits by
 * cages whose sums are shown and whose digits differ.
 *
 * The solver and generator are in ninegrid_solver.cpp. Everything that
 * decides a generated puzzle (scan orders, random draws, the order in
 * which the solver tries its techniques) is part of what makes a seed
 * reproducible.
 *
 * Parameters: "CxR" (c x r blocks) or "Nj" (a jigsaw of side N; "CxRj"
 * is a jigsaw of side C*R), then "x" for the X variant and "k" for the
 * killer variant. The full form adds the symmetry of the clues ("a"
 * none, nothing for 2-way rotation, "r4", "m2", "md2", "m4", "md4",
 * "m8") and the difficulty (nothing for Trivial, "db" Basic, "di"
 * Intermediate, "da" Advanced, "de" Extreme, "du" Unreasonable). A lone
 * "N" is "NxN"; unknown letters are skipped.
 *
 * Description: the clues, cell by cell in reading order: a digit as its
 * decimal value (no leading zero), a run of 1 to 26 empty cells as one
 * letter 'a' to 'z', two digits in a row separated by '_'. A jigsaw adds
 * "," and the blocks; a killer puzzle adds "," and the cages, then ","
 * and the cage sums written as the clues are, each at its cage's first
 * cell. Blocks and cages are written as their internal edges, the vertical ones row by
 * row and then the horizontal ones column by column: 'a' to 'y' for 1 to
 * 25 edges inside a block followed by one between blocks, '_' for one
 * between blocks, 'z' for 25 inside; one more between-blocks edge closes
 * the list.
 *
 * Moves: "Rx,y,n" writes digit n in cell x,y (0 clears it) and clears its
 * pencil marks; "Px,y,n" toggles pencil mark n (n 0 clears the cell as
 * "R" does); "S" and cr*cr comma-separated digits sets the solution.
 */
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clue_runs.h"
#include "dsf.h"
#include "ninegrid_solver.h"
#include "orvanix.h"

using namespace ninegrid_solver;

namespace {

// Palette indices. game_colours allocates three floats for each entry before NCOLOURS, so a new
// colour goes above that line and also needs its value set there.
enum {
    COL_BACKGROUND,
    COL_XDIAGONALS,
    COL_GRID,
    COL_CLUE,
    COL_USER,
    COL_HIGHLIGHT,
    COL_ERROR,
    COL_PENCIL,
    COL_KILLER,
    NCOLOURS
};

// game_redraw splits this time into thirds: highlighted, normal, highlighted.
const float FLASH_TIME = 0.4F;

/* Highlight bits of a drawn square beyond the selection/flash value. */
const int HL_ERROR = 16;
// Kept apart from HL_ERROR because the two recolour different things: this one the cage outline
// and its sum, HL_ERROR the player's digit.
const int HL_CAGE_ERROR = 32;
// Set together with the value 1 while the flash is on. It keeps draw_number from framing the
// diagonal squares, and as part of the stored highlight it makes the square differ from a plainly
// selected one.
const int HL_FLASH = 64;

}  // namespace

// The grid side is c * r, and r == 1 means a jigsaw. The preset table initialises this struct by
// position, so the field order matters. It holds no pointers, which is what lets dup_flat_params
// copy it.
struct game_params {
    int c, r, symmetry, diff, killer_diff;
    bool xtype, killer;
};

// One position in the game. execute_move edits a copy made by dup_game, never the state it was
// given. The two layouts are shared between copies by reference count; the arrays belong to one
// state each.
struct game_state {
    int cr;
    block_layout *blocks;
    block_layout *kblocks; /* killer cages, or null */
    bool xtype, killer;
    // Row by row, square x,y at y * cr + x, with 0 for an empty square.
    unsigned char *grid;
    int *cage_sums;        /* killer: each cage's sum at its first square */
    // Mark n of square sq is the entry sq * cr + n - 1, holding 0 or 1.
    unsigned char *pencil; /* area * cr */
    // 1 for squares given in the description. interpret_move refuses to edit them and draw_number
    // shows them in the clue colour.
    unsigned char *immutable;
    // Both flags only ever go from false to true along a line of moves, since dup_game copies them
    // and execute_move never clears them. That way the flash and the completion report come once,
    // and not after an "S" move.
    bool completed, solve_used;
};

struct game_ui {
    int sel_x, sel_y;
    // True when a typed digit toggles a pencil mark instead of filling the square.
    bool sel_pencil;
    bool sel_shown;
    // True when the keyboard placed or last changed the selection. Such a selection stays after a
    // digit is typed, while one made with the pointer is dropped.
    bool sel_by_keys;
};

// What is on the screen now. draw_number records each square it paints here, and game_redraw skips
// the squares whose digit, marks and highlight still match.
struct game_drawstate {
    bool started;
    int cr;
    bool xtype;
    int tilesize;
    unsigned char *grid;
    unsigned char *pencil;
    int *highlight;
    int *counters; /* scratch for error detection */
};

namespace {

/* Product of two parameters without overflow: both are clamped first. */
int mul_sat(int a, int b)
{
    // The product is formed in 64 bits, which holds any int times any int, and only the result is
    // clamped: 100000 * 100000 comes back as 2147483647.
    long long p = (long long)a * (long long)b;
    if (p > 2147483647LL)
        return 2147483647;
    if (p < -2147483647LL - 1)
        return -2147483647 - 1;
    return (int)p;
}

// Digits from 10 up become letters: 10 gives 'a' and 31 gives 'v'. interpret_move maps typed
// letters back the same way.
char digit_char(int n)
{
    return (char)(n <= 9 ? '0' + n : 'a' + n - 10);
}
/* Whether every row, column, block (and diagonal) holds each digit. */
bool check_valid(int cr, const block_layout *blocks, bool xtype,
                 const unsigned char *grid)
{
    // Digit n is bit n, so bit 0 stays unused and side 4 gives a full mask of 2 + 4 + 8 + 16 = 30.
    // A side of 31 is the largest that fits in 32 bits.
    uint32_t full = 0;
    for (int n = 1; n <= cr; n++)
        full |= 1u << n;
    std::vector<uint32_t> rows((size_t)cr, 0), cols((size_t)cr, 0), blks((size_t)cr, 0);
    uint32_t d0 = 0, d1 = 0;
    for (int y = 0; y < cr; y++)
        for (int x = 0; x < cr; x++) {
            int n = grid[y * cr + x];
            // An empty square holds 0 and fails here, so a partly filled grid is never valid. The
            // test also keeps the shift below in range.
            if (n < 1 || n > cr)
                return false;
            uint32_t bit = 1u << n;
            rows[(size_t)y] |= bit;
            cols[(size_t)x] |= bit;
            blks[(size_t)blocks->whichblock[y * cr + x]] |= bit;
            if (x == y)
                d0 |= bit;
            // Not an else branch: with an odd side the centre square lies on both diagonals.
            if (x + y == cr - 1)
                d1 |= bit;
        }
    // Each region has exactly cr squares, so its mask can be full only if no digit repeats in it.
    for (int i = 0; i < cr; i++)
        if (rows[(size_t)i] != full || cols[(size_t)i] != full || blks[(size_t)i] != full)
            return false;
    if (xtype && (d0 != full || d1 != full))
        return false;
    return true;
}

/* ---------------------------------------------------------------------- */
/* Description encoding.                                                  */

/* The internal edges: vertical ones row by row, then horizontal ones
 * column by column. */
void edge_squares(int cr, int e, int *a, int *b)
{
    // Each of the cr rows has cr - 1 vertical edges. For side 3 that makes edges 0 to 5 vertical
    // and 6 to 11 horizontal.
    int half = cr * (cr - 1);
    if (e < half) {
        // For side 3, edge 4 is row 2, column 0, and so separates squares 6 and 7.
        int y = e / (cr - 1), x = e % (cr - 1);
        *a = y * cr + x;
        *b = y * cr + x + 1;
    } else {
        e -= half;
        // Here the quotient is the column. For side 3, edge 7 becomes 1 after the subtraction,
        // which is column 0, row 1, between squares 3 and 6.
        int x = e / (cr - 1), y = e % (cr - 1);
        *a = y * cr + x;
        *b = (y + 1) * cr + x;
    }
}

void encode_layout(std::string &out, int cr, const int *whichblock)
{
    int nedges = 2 * cr * (cr - 1);
    int run = 0;
    // The loop goes one step past the last edge. That extra step counts as a line and so writes
    // out a run still pending at the end; parse_layout insists on this closing edge. A 2x2 grid
    // split into its two rows gives "b__".
    for (int e = 0; e <= nedges; e++) {
        bool line = true;
        if (e < nedges) {
            int a, b;
            edge_squares(cr, e, &a, &b);
            line = whichblock[a] != whichblock[b];
        }
        if (!line) {
            run++;
            continue;
        }
        // A run of exactly 25 is left for the letter 'y', which also carries the line after it. A
        // run of 30 becomes 'z' and then 'e' for the remaining 5.
        while (run > 25) {
            out += 'z';
            run -= 25;
        }
        out += run ? (char)('a' + run - 1) : '_';
        run = 0;
    }
}

/*
 * Reads a grid section (clues or cage sums) up to a comma or the end.
 * Numbers must lie in 1..maxval. Gives null or the first fault.
 */
const char *parse_grid(const char **pp, int area, int maxval, int *out)
{
    // Works on a copy of the pointer. *pp moves only on success, and then stands on the comma or
    // the terminator, where the caller goes on. out may be null when only checking.
    const char *p = *pp;
    int pos = 0;
    while (*p && *p != ',') {
        char ch = *p;
        if (ch >= 'a' && ch <= 'z') {
            int run = ch - 'a' + 1;
            // Compared with the squares left before anything is stored, so out never receives more
            // than area values.
            if (run > area - pos)
                return "Too much data to fit in grid";
            for (int i = 0; i < run; i++)
                if (out)
                    out[pos + i] = 0;
            pos += run;
            p++;
        } else if (ch == '_') {
            // The separator stores nothing. It is needed because "12" would be read as one number,
            // where "1_2" is 1 followed by 2.
            p++;
        } else if (ch >= '0' && ch <= '9') {
            // Noted before read_decimal moves p past the digits. It rejects "05" and also a plain
            // "0", since empty squares are written as letters.
            bool leading_zero = ch == '0';
            int v;
            read_decimal(&p, maxval, &v);
            if (leading_zero || v < 1 || v > maxval)
                return "Out-of-range number in game description";
            if (pos >= area)
                return "Too much data to fit in grid";
            if (out)
                out[pos] = v;
            pos++;
        } else {
            return "Invalid character in game description";
        }
    }
    // Together with the two overflow tests this makes success mean that exactly area squares were
    // described, so a non-null out is completely filled.
    if (pos < area)
        return "Not enough data to fill grid";
    *pp = p;
    return nullptr;
}

/*
 * Reads a block or cage layout up to a comma or the end, checking that it
 * has between minblocks and maxblocks blocks of minsize to maxsize squares.
 * When labels is given it receives each square's block, numbered in
 * order of first square.
 */
const char *parse_layout(const char **pp, int cr, int minsize, int maxsize,
                         int minblocks, int maxblocks, int *labels)
{
    int area = cr * cr;
    // The count must agree with encode_layout: cr * (cr - 1) vertical edges and as many horizontal
    // ones.
    int nedges = 2 * cr * (cr - 1);
    const char *p = *pp;
    // Every square starts as a set of its own, and each edge inside a block merges the two squares
    // beside it. What is left at the end are the blocks.
    std::vector<int> dsf((size_t)area);
    dsf_init(dsf.data(), area);
    int pos = 0;
    // A wrong edge count does not stop the scan, so an invalid character further on is still
    // reported as such in preference to this fault.
    bool bad = false;
    while (*p && *p != ',') {
        char ch = *p++;
        int c;
        bool line;
        if (ch == '_') {
            c = 0;
            line = true;
        } else if (ch >= 'a' && ch <= 'y') {
            c = ch - 'a' + 1;
            line = true;
        } else if (ch == 'z') {
            // A 'z' is the one letter with no line after it; the run goes on in the next
            // character.
            c = 25;
            line = false;
        } else {
            return "Invalid character in game description";
        }
        if (bad)
            continue;
        // Once the closing edge has been read, pos is nedges + 1 and the difference is -1. Even
        // '_' with its c of 0 then counts as too much, so nothing may follow the closing edge.
        if (c > nedges - pos) {
            bad = true; /* a non-line edge where there is none */
            continue;
        }
        for (int i = 0; i < c; i++) {
            int a, b;
            edge_squares(cr, pos + i, &a, &b);
            dsf_merge(dsf.data(), a, b);
        }
        pos += c;
        if (line) {
            if (pos > nedges)
                bad = true;
            else
                pos++;
        }
    }
    // All real edges plus the closing one must have been used. In a 2x2 grid with 4 edges, "b__"
    // moves pos to 3, 4 and then 5, which is accepted.
    if (bad || pos != nedges + 1)
        return "Not enough data in block structure specification";

    // size is counted at each block's canonical square and stays 0 at the others.
    std::vector<int> canon((size_t)area), size((size_t)area, 0);
    int nblocks = 0;
    for (int i = 0; i < area; i++) {
        canon[(size_t)i] = dsf_canonify(dsf.data(), i);
        // The old count is 0 only for the first square seen of a block, so each block is counted
        // once.
        if (size[(size_t)canon[(size_t)i]]++ == 0)
            nblocks++;
    }
    // The four checks run in a fixed order, too big, too many, too few, too small, which decides
    // the message when a layout breaks more than one limit.
    for (int i = 0; i < area; i++)
        if (size[(size_t)canon[(size_t)i]] > maxsize)
            return "A jigsaw block is too big";
    if (nblocks > maxblocks)
        return "Too many distinct jigsaw blocks";
    if (nblocks < minblocks)
        return "Not enough distinct jigsaw blocks";
    for (int i = 0; i < area; i++)
        if (size[(size_t)canon[(size_t)i]] < minsize)
            return "A jigsaw block is too small";
    // The label is the canonical square of the block in the dsf. Labels therefore lie in 0..area-1
    // and need not be consecutive; new_game hands them to layout_from_labels to build the layout.
    if (labels)
        for (int i = 0; i < area; i++)
            labels[i] = canon[(size_t)i];
    *pp = p;
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

const struct {
    const char *title;
    // Positional values: c, r, symmetry, diff, killer_diff, xtype, killer.
    game_params params;
} ninegrid_presets[] = {
    {"2x2 Trivial", {2, 2, SYMM_ROT2, DIFF_BLOCK, DIFF_KMINMAX, false, false}},
    {"2x3 Basic", {2, 3, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
    {"3x3 Trivial", {3, 3, SYMM_ROT2, DIFF_BLOCK, DIFF_KMINMAX, false, false}},
    {"3x3 Basic", {3, 3, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
    {"3x3 Basic X", {3, 3, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, true, false}},
    {"3x3 Intermediate", {3, 3, SYMM_ROT2, DIFF_INTERSECT, DIFF_KMINMAX, false, false}},
    {"3x3 Advanced", {3, 3, SYMM_ROT2, DIFF_SET, DIFF_KMINMAX, false, false}},
    {"3x3 Advanced X", {3, 3, SYMM_ROT2, DIFF_SET, DIFF_KMINMAX, true, false}},
    {"3x3 Extreme", {3, 3, SYMM_ROT2, DIFF_EXTREME, DIFF_KMINMAX, false, false}},
    {"3x3 Unreasonable", {3, 3, SYMM_ROT2, DIFF_RECURSIVE, DIFF_KMINMAX, false, false}},
    {"3x3 Killer", {3, 3, SYMM_NONE, DIFF_BLOCK, DIFF_KINTERSECT, false, true}},
    {"9 Jigsaw Basic", {9, 1, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
    {"9 Jigsaw Basic X", {9, 1, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, true, false}},
    {"9 Jigsaw Advanced", {9, 1, SYMM_ROT2, DIFF_SET, DIFF_KMINMAX, false, false}},
    {"3x4 Basic", {3, 4, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
    {"4x4 Basic", {4, 4, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
};

// The position in this list becomes the symmetry value directly, in game_configure and
// custom_params. The order therefore has to follow the SYMM_ constants, as does the table of codes
// in encode_params.
const char *const symm_names =
    ":None:2-way rotation:4-way rotation:2-way mirror:"
    "2-way diagonal mirror:4-way mirror:4-way diagonal mirror:8-way mirror";
// As with the symmetries, the position is the difficulty value, so the order has to follow the
// DIFF_ constants.
const char *const diff_names =
    ":Trivial:Basic:Intermediate:Advanced:Extreme:Unreasonable";

}  // namespace

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->c = ret->r = 3;
    ret->xtype = false;
    ret->killer = false;
    ret->symmetry = SYMM_ROT2;
    ret->diff = DIFF_BLOCK;
    // decode_params never touches killer_diff, so parameters read from a string keep the value set
    // here.
    ret->killer_diff = DIFF_KINTERSECT;
    return ret;
}

// Hands out a fresh title and a fresh copy of the parameters, so the caller never holds a pointer
// into the constant table. For an index outside the table it returns false and leaves both outputs
// alone.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(ninegrid_presets) / sizeof(ninegrid_presets[0])))
        return false;
    *name = dupstr(ninegrid_presets[i].title);
    game_params *ret = snew(game_params);
    *ret = ninegrid_presets[i].params;
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    // Remembered so that the 'x' inside a size such as "3x3" can be told from the 'x' that asks
    // for the X variant, as in "9jx".
    const char *start = string;
    string = read_wxh(string, &ret->c, &ret->r);
    /* "CxRj" is a jigsaw of side C*R, "Nj" one of side N. */
    bool seen_r = std::memchr(start, 'x', (size_t)(string - start)) != nullptr;
    // These two are off unless their letter appears. Symmetry and difficulty instead keep what ret
    // already held, and that is how the codes encode_params writes as nothing come back from
    // default_params.
    ret->xtype = false;
    ret->killer = false;
    while (*string) {
        if (*string == 'j') {
            string++;
            // "3x3j" becomes c = 9, r = 1. An oversized product saturates and is then refused by
            // validate_params, where a wrapped one might have passed as a small side.
            if (seen_r)
                ret->c = mul_sat(ret->c, ret->r);
            ret->r = 1;
        } else if (*string == 'x') {
            string++;
            ret->xtype = true;
        } else if (*string == 'k') {
            string++;
            ret->killer = true;
        } else if (*string == 'r' || *string == 'm') {
            int sn = 0;
            char sc = *string++;
            bool sd = false;
            if (sc == 'm' && *string == 'd') {
                sd = true;
                string++;
            }
            read_decimal(&string, 8, &sn);
            // A combination that matches none of these tests, such as "md8", "r8" or "m3", is read
            // past and leaves the symmetry as it was.
            if (sc == 'm' && sn == 8 && !sd)
                ret->symmetry = SYMM_REF8;
            if (sc == 'm' && sn == 4)
                ret->symmetry = sd ? SYMM_REF4D : SYMM_REF4;
            if (sc == 'm' && sn == 2)
                ret->symmetry = sd ? SYMM_REF2D : SYMM_REF2;
            if (sc == 'r' && sn == 4 && !sd)
                ret->symmetry = SYMM_ROT4;
            if (sc == 'r' && sn == 2 && !sd)
                ret->symmetry = SYMM_ROT2;
        } else if (*string == 'a') {
            string++;
            ret->symmetry = SYMM_NONE;
        } else if (*string == 'd') {
            string++;
            // An unknown letter after 'd' is not consumed: the main loop reads it next on its own,
            // so "dx" still sets the X variant. It also means a 'd' at the end of the string does
            // not step past the terminator.
            switch (*string) {
            case 't': ret->diff = DIFF_BLOCK; string++; break;
            case 'b': ret->diff = DIFF_SIMPLE; string++; break;
            case 'i': ret->diff = DIFF_INTERSECT; string++; break;
            case 'a': ret->diff = DIFF_SET; string++; break;
            case 'e': ret->diff = DIFF_EXTREME; string++; break;
            case 'u': ret->diff = DIFF_RECURSIVE; string++; break;
            default: break;
            }
        } else {
            string++;
        }
    }
}

// Symmetry and difficulty are written only in the full form, as they matter for generating a
// puzzle but not for reading one back from its description.
static char *encode_params(const game_params *params, bool full)
{
    char str[160];
    int len;
    if (params->r > 1)
        len = std::snprintf(str, sizeof(str), "%dx%d", params->c, params->r);
    else
        len = std::snprintf(str, sizeof(str), "%dj", params->c);
    std::string ret(str, (size_t)len);
    if (params->xtype)
        ret += 'x';
    if (params->killer)
        ret += 'k';
    if (full) {
        // Indexed by the SYMM_ value. The empty entry is the 2-way rotation, which is also the
        // default that decode_params leaves in place.
        static const char *const symm[NSYMM] = {"a", "", "r4", "m2", "md2", "m4", "md4", "m8"};
        static const char *const diff[6] = {"", "db", "di", "da", "de", "du"};
        // Values outside the tables are left out of the text instead of being used as an index.
        if (params->symmetry >= 0 && params->symmetry < NSYMM)
            ret += symm[params->symmetry];
        if (params->diff >= 0 && params->diff < 6)
            ret += diff[params->diff];
    }
    return dupstr(ret.c_str());
}

// custom_params reads these items back by number, so the two functions must keep the same order.
// The array holds seven items and the end marker.
static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(8, config_item);
    ret[0] = cfg_int("Columns of sub-blocks", params->c);
    ret[1] = cfg_int("Rows of sub-blocks", params->r);
    ret[2] = cfg_bool("\"X\" (require every number in each main diagonal)", params->xtype);
    // The box is not stored anywhere; it follows from r, which is 1 for a jigsaw.
    ret[3] = cfg_bool("Jigsaw (irregularly shaped sub-blocks)", params->r == 1);
    ret[4] = cfg_bool("Killer (digit sums)", params->killer);
    ret[5] = cfg_choices("Symmetry", symm_names, params->symmetry);
    ret[6] = cfg_choices("Difficulty", diff_names, params->diff);
    ret[7] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->c, &ret->r);
    ret->xtype = cfg[2].ival != 0;
    // Ticked with 3 and 3 this gives a jigsaw of side 9. For a size that is already 9 and 1 the
    // product is unchanged, so opening and accepting the dialog keeps a jigsaw as it is.
    if (cfg[3].ival) {
        ret->c = mul_sat(ret->c, ret->r);
        ret->r = 1;
    }
    ret->killer = cfg[4].ival != 0;
    // Clamped because both values later index tables, and the difficulty also steers the
    // generator.
    ret->symmetry = std::min(std::max(cfg[5].ival, 0), NSYMM - 1);
    ret->diff = std::min(std::max(cfg[6].ival, 0), (int)DIFF_RECURSIVE);
    // The dialog has no field for the cage deductions, so custom puzzles get the same limit as
    // default_params.
    ret->killer_diff = DIFF_KINTERSECT;
    return ret;
}

// Returns null when the parameters are acceptable. With full false only the limits needed to read
// a description apply; ninegrid_grade asks for that form.
static const char *validate_params(const game_params *params, bool full)
{
    if (params->c < 2)
        return "Both dimensions must be at least 2";
    /* r = 1 is the jigsaw form; anything lower is no grid at all. */
    if (params->r < 1)
        return "Both dimensions must be at least 2";
    // This has to come before the products below: with both sides at most 255, c * r is at most
    // 65025 and cannot overflow.
    if (params->c > 255 || params->r > 255)
        return "Dimensions greater than 255 are not supported";
    // The masks in check_valid give each digit its own bit from 1 up in 32 bits, so 31 digits is
    // the most they can hold.
    if (params->c * params->r > MAX_SYMBOLS)
        return "Unable to support more than 31 distinct symbols in a puzzle";
    if (params->killer && params->c * params->r > 9)
        return "Killer puzzle dimensions must be smaller than 10.";
    if (full) {
        /* No grid this small has both diagonals full, and two-square
         * cages in a 2x2 grid always sum to 3, so such puzzles cannot be
         * made; a description of one is still accepted. */
        if (params->xtype && params->c * params->r < 4)
            return "X puzzles must be at least 4 squares wide";
        if (params->killer && params->c * params->r < 3)
            return "Killer puzzles must be at least 3 squares wide";
        /* Past these the generator can run for minutes: the harder
         * levels retry far more grids, and jigsaw blocks take many tries
         * each. A description of any of them is still accepted. */
        int n = params->c * params->r;
        bool jigsaw = params->r == 1;
        // The comparisons from here on rely on the difficulty constants rising from Trivial to
        // Unreasonable.
        if (params->killer && params->diff >= DIFF_RECURSIVE)
            return "Killer puzzles must be at most Extreme difficulty";
        if (jigsaw && n > 12)
            return "Jigsaw puzzles must be at most 12 squares wide";
        /* A tiny jigsaw grid never needs the hard deductions, so every
         * try is refused until the generator's patience runs out. */
        if (jigsaw && params->diff >= DIFF_SET && n < 5)
            return "Jigsaw puzzles above Intermediate difficulty must be at least 5 squares wide";
        if (jigsaw && params->diff >= DIFF_RECURSIVE && n > 11)
            return "Unreasonable jigsaw puzzles must be at most 11 squares wide";
        // The hardest level is tested first so that the message names its own limit: a side of 25
        // at Unreasonable reports 16, not the 20 of Extreme.
        if (params->diff >= DIFF_RECURSIVE && n > 16)
            return "Unreasonable puzzles must be at most 16 squares wide";
        if (params->diff >= DIFF_EXTREME && n > 20)
            return "Extreme puzzles must be at most 20 squares wide";
        if (params->diff >= DIFF_SET && n > 25)
            return "Advanced puzzles must be at most 25 squares wide";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **aux, bool)
{
    int cr = params->c * params->r;
    int area = cr * cr;

    min_digit_to_input = 1;
    max_digit_to_input = cr;

    generated_puzzle pz;
    generate(params->c, params->r, params->xtype, params->killer, params->symmetry,
             params->diff, params->killer_diff, rs, &pz);

    std::string desc;
    {
        // encode_clue_runs takes an array of ints, so the clues are copied into one; the cage sums
        // already have that form.
        std::vector<int> g((size_t)area);
        for (int i = 0; i < area; i++)
            g[(size_t)i] = pz.clues[(size_t)i];
        encode_clue_runs(desc, g.data(), area);
    }
    // The sections must come in the order in which validate_desc and new_game read them: clues,
    // jigsaw blocks, cages, cage sums. Regular blocks are not written, since they follow from c
    // and r.
    if (params->r == 1) {
        desc += ',';
        encode_layout(desc, cr, pz.blocks->whichblock);
    }
    if (params->killer) {
        desc += ',';
        encode_layout(desc, cr, pz.kblocks->whichblock);
        desc += ',';
        encode_clue_runs(desc, pz.cage_sums.data(), area);
    }

    std::string sol = "S";
    for (int i = 0; i < area; i++) {
        if (i)
            sol += ',';
        sol += std::to_string(pz.solution[(size_t)i]);
    }
    if (aux)
        *aux = dupstr(sol.c_str());

    // The encoded strings hold all that is kept of the puzzle, so the layouts that generate
    // returned are released here. new_game builds its own from the description.
    free_layout(pz.blocks);
    free_layout(pz.kblocks);
    return dupstr(desc.c_str());
}

/* ---------------------------------------------------------------------- */
/* Descriptions and positions.                                            */

static const char *validate_desc(const game_params *params, const char *desc)
{
    int cr = params->c * params->r, area = cr * cr;
    const char *p = desc;
    const char *err = parse_grid(&p, area, cr, nullptr);
    if (err)
        return err;
    if (params->r == 1) {
        if (*p != ',')
            return "Expected jigsaw block structure in game description";
        p++;
        // A jigsaw needs exactly cr blocks of exactly cr squares.
        err = parse_layout(&p, cr, cr, cr, cr, cr, nullptr);
        if (err)
            return err;
    }
    if (params->killer) {
        if (*p != ',')
            return "Expected killer block structure in game description";
        p++;
        // Cages hold 2 to cr squares, since the digits in a cage differ. The least number of cages
        // follows from that: cr * cr squares in cages of at most cr need at least cr of them.
        err = parse_layout(&p, cr, 2, cr, cr, area, nullptr);
        if (err)
            return err;
        if (*p != ',')
            return "Expected killer clue grid in game description";
        p++;
        // Only a loose upper bound on a cage sum, 9 * 81 = 729 for side 9, while a cage of all
        // nine digits adds up to 45.
        err = parse_grid(&p, area, cr * area, nullptr);
        if (err)
            return err;
    }
    // parse_grid and parse_layout stop at a comma as well as at the end, so a surplus section is
    // noticed only here.
    if (*p)
        return "Unexpected data at end of game description";
    return nullptr;
}

// desc must already have passed validate_desc with the same parameters. The result is freed with
// free_game.
static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    int c = params->c, r = params->r, cr = c * r, area = cr * cr;
    game_state *state = snew(game_state);

    /* A puzzle loaded from a save file or typed in never went through
     * generation, which is where the digit range is otherwise set. */
    min_digit_to_input = 1;
    max_digit_to_input = cr;

    state->cr = cr;
    state->xtype = params->xtype;
    state->killer = params->killer;
    state->grid = snewn(area, unsigned char);
    state->pencil = snewn(area * cr, unsigned char);
    std::memset(state->pencil, 0, (size_t)area * cr);
    state->immutable = snewn(area, unsigned char);
    // Both stay null unless this is a killer puzzle, and dup_game tests them before copying.
    state->cage_sums = nullptr;
    state->kblocks = nullptr;
    state->completed = state->solve_used = false;

    // parse_grid writes ints because it also reads cage sums, which can exceed a byte. The digits
    // fit in one and are narrowed below.
    std::vector<int> g((size_t)area);
    const char *p = desc;
    const char *err = parse_grid(&p, area, cr, g.data());
    assert(!err);
    for (int i = 0; i < area; i++) {
        state->grid[i] = (unsigned char)g[(size_t)i];
        state->immutable[i] = g[(size_t)i] != 0;
    }

    // Used for the jigsaw blocks and then again for the cages; layout_from_labels has consumed the
    // first set by then.
    std::vector<int> label((size_t)area);
    if (r == 1) {
        assert(*p == ',');
        p++;
        err = parse_layout(&p, cr, cr, cr, cr, cr, label.data());
        assert(!err);
        state->blocks = alloc_layout(cr, 1, area, cr, cr);
        layout_from_labels(state->blocks, label.data());
    } else {
        state->blocks = regular_blocks(c, r);
    }

    if (params->killer) {
        assert(*p == ',');
        p++;
        err = parse_layout(&p, cr, 2, cr, cr, area, label.data());
        assert(!err);
        // Unlike the blocks, whose number is fixed at cr, the cages vary in number, so room is
        // made for as many as there are squares.
        state->kblocks = alloc_layout(cr, 1, area, cr, area);
        layout_from_labels(state->kblocks, label.data());
        assert(*p == ',');
        p++;
        state->cage_sums = snewn(area, int);
        // Sums stand at the first square of each cage and the empty runs between them are stored
        // as 0, which draw_number takes as "no sum here".
        err = parse_grid(&p, area, cr * area, state->cage_sums);
        assert(!err);
    }
    return state;
}

static game_state *dup_game(const game_state *state)
{
    int cr = state->cr, area = cr * cr;
    game_state *ret = snew(game_state);
    *ret = *state;
    // The struct copy above duplicated the pointers. Layouts are not written to after new_game, so
    // they stay shared and only the count goes up; every other array must be replaced below, or
    // two states would free the same memory.
    ret->blocks->refcount++;
    if (ret->kblocks)
        ret->kblocks->refcount++;
    ret->grid = snewn(area, unsigned char);
    std::memcpy(ret->grid, state->grid, (size_t)area);
    // Without cages the null copied from state is already right.
    if (state->cage_sums) {
        ret->cage_sums = snewn(area, int);
        std::memcpy(ret->cage_sums, state->cage_sums, (size_t)area * sizeof(int));
    }
    ret->pencil = snewn(area * cr, unsigned char);
    std::memcpy(ret->pencil, state->pencil, (size_t)area * cr);
    ret->immutable = snewn(area, unsigned char);
    std::memcpy(ret->immutable, state->immutable, (size_t)area);
    return ret;
}

static void free_game(game_state *state)
{
    // The layouts may still be in use by other states, so they are released through free_layout,
    // the counterpart of the refcount++ in dup_game, and not with sfree.
    free_layout(state->blocks);
    free_layout(state->kblocks);
    sfree(state->grid);
    sfree(state->cage_sums);
    sfree(state->pencil);
    sfree(state->immutable);
    sfree(state);
}

static char *solve_game(const game_state *orig, const game_state *,
                        const char *aux, const char **error)
{
    // aux is the "S" move that new_game_desc stored. A puzzle that was loaded or typed in has none
    // and has to be solved.
    if (aux)
        return dupstr(aux);

    int cr = orig->cr, area = cr * cr;
    // Starts from the original position, so wrong digits entered by the player cannot make the
    // puzzle look unsolvable. solve_grid fills this copy in place.
    std::vector<unsigned char> grid(orig->grid, orig->grid + area);
    // The first two fields go in as the hardest techniques allowed, and solve_grid replaces them
    // with its verdict. With both at the highest level, difficulty is no reason to give up.
    difficulty_result dlev = {DIFF_RECURSIVE, DIFF_KINTERSECT, 0, 0};
    solve_grid(cr, orig->blocks, orig->kblocks, orig->xtype, grid.data(), orig->cage_sums,
           &dlev);
    if (dlev.diff == DIFF_IMPOSSIBLE) {
        *error = "No solution exists for this puzzle";
        return nullptr;
    }
    if (dlev.diff == DIFF_AMBIGUOUS) {
        *error = "Multiple solutions exist for this puzzle";
        return nullptr;
    }
    std::string ret = "S";
    for (int i = 0; i < area; i++) {
        if (i)
            ret += ',';
        ret += std::to_string(grid[(size_t)i]);
    }
    return dupstr(ret.c_str());
}

static bool game_can_format_as_text_now(const game_params *params)
{
    return !params->killer;
}

static char *game_text_format(const game_state *state)
{
    int cr = state->cr;
    const block_layout *b = state->blocks;
    // Jigsaw blocks may divide between any two squares, so a place for a boundary is kept after
    // every column and row. Places with no boundary are filled with spaces, which keeps the
    // columns aligned.
    bool jigsaw = b->r == 1;
    int hstep = jigsaw ? 1 : b->r; /* squares between column boundaries */
    int vstep = jigsaw ? 1 : b->c; /* rows between separator lines */
    const int *wb = b->whichblock;

    int nbound = (cr - 1) / hstep;
    // A digit per square, a space between squares, two more characters per boundary and the
    // newline. For a 3x3 grid this is 9 + 8 + 4 + 1 = 22, and with two separator lines the total
    // is 11 * 22 = 242.
    int linelen = cr + (cr - 1) + 2 * nbound + 1;
    int nsep = (cr - 1) / vstep;
    int total = (cr + nsep) * linelen;

    std::string out;
    out.reserve((size_t)total);
    for (int y = 0; y < cr; y++) {
        for (int x = 0; x < cr; x++) {
            int n = state->grid[y * cr + x];
            if (n)
                out += digit_char(n);
            else if (state->xtype && (x == y || x + y == cr - 1))
                out += '_';
            else
                out += '.';
            if (x + 1 < cr) {
                out += ' ';
                if ((x + 1) % hstep == 0) {
                    out += wb[y * cr + x] != wb[y * cr + x + 1] ? '|' : ' ';
                    out += ' ';
                }
            }
        }
        out += '\n';
        if (y + 1 < cr && (y + 1) % vstep == 0) {
            for (int x = 0; x < cr; x++) {
                // Separator lines are built column by column in step with the digit lines: this
                // character stands below the digit and the next one below the space after it.
                char fill = wb[y * cr + x] != wb[(y + 1) * cr + x] ? '-' : ' ';
                out += fill;
                if (x + 1 < cr) {
                    out += fill;
                    if ((x + 1) % hstep == 0) {
                        // The four squares around a junction decide its character: blank if they
                        // share a block, '|' or '-' if a boundary runs straight through, and '+'
                        // for every corner, tee or crossing.
                        int tl = wb[y * cr + x], tr = wb[y * cr + x + 1];
                        int bl = wb[(y + 1) * cr + x], br = wb[(y + 1) * cr + x + 1];
                        char j;
                        if (tl == tr && bl == br && tl == bl)
                            j = ' ';
                        else if (tl == bl && tr == br)
                            j = '|';
                        else if (tl == tr && bl == br)
                            j = '-';
                        else
                            j = '+';
                        out += j;
                        // This character stands under the space after the '|', which belongs to
                        // the next column, so it follows the boundary below square x + 1.
                        out += wb[y * cr + x + 1] != wb[(y + 1) * cr + x + 1] ? '-' : ' ';
                    }
                }
            }
            out += '\n';
        }
    }
    // Checks the size worked out above against what was written, so a change to the layout must
    // update both.
    assert((int)out.size() == total);
    return dupstr(out.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    // Hidden, but still a position: the first cursor key moves from here and makes the selection
    // visible.
    ui->sel_x = ui->sel_y = 0;
    ui->sel_pencil = ui->sel_shown = ui->sel_by_keys = false;
    return ui;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    int cr = newstate->cr;
    /* A pencil-mode selection made with the pointer is useless once the
     * square is filled (for instance by undo or redo). */
    if (ui->sel_shown && ui->sel_pencil && !ui->sel_by_keys && ui->sel_x < cr && ui->sel_y < cr &&
        newstate->grid[ui->sel_y * cr + ui->sel_x] != 0)
        ui->sel_shown = false;
    // The same condition as in game_flash_length, with the difference that oldstate may be null
    // here. Reaching a completed position by the solver's move is not reported.
    if (oldstate && !oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used)
        game_completed();
}

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int cr = state->cr;
    button &= ~KEYMOD_MASK;

    if (button == LEFT_BUTTON || button == RIGHT_BUTTON) {
        int ts = ds->tilesize;
        // The tile size is 0 until game_set_size has been called, and the next lines divide by it.
        if (ts <= 0)
            return nullptr;
        // One tile is added before dividing and taken off after, because integer division rounds
        // towards zero and would put border pixels in square 0. With 48-pixel tiles, x = 23 gives
        // 47 / 48 - 1 = -1, and x = 24 to 71 give 0.
        int tx = (x + ts - ts / 2) / ts - 1;
        int ty = (y + ts - ts / 2) / ts - 1;
        if (x + ts - ts / 2 < 0 || y + ts - ts / 2 < 0 || tx < 0 || tx >= cr ||
            ty < 0 || ty >= cr)
            return nullptr;
        int sq = ty * cr + tx;
        // The left button selects for digits. A second press on the same square hides the
        // selection, but on a square selected for pencil marks it switches the mode.
        if (button == LEFT_BUTTON) {
            if (state->immutable[sq]) {
                ui->sel_shown = false;
            } else if (tx == ui->sel_x && ty == ui->sel_y && ui->sel_shown && !ui->sel_pencil) {
                ui->sel_shown = false;
            } else {
                ui->sel_x = tx;
                ui->sel_y = ty;
                ui->sel_shown = true;
                ui->sel_pencil = false;
            }
        } else {
            // The right button selects for pencil marks, which only an empty square can take, so
            // it hides the selection on the player's own digits as well as on clues.
            if (state->grid[sq]) {
                ui->sel_shown = false;
            } else if (tx == ui->sel_x && ty == ui->sel_y && ui->sel_shown && ui->sel_pencil) {
                ui->sel_shown = false;
            } else {
                ui->sel_x = tx;
                ui->sel_y = ty;
                ui->sel_shown = true;
                ui->sel_pencil = true;
            }
        }
        ui->sel_by_keys = false;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->sel_x, &ui->sel_y, cr, cr, false);
        ui->sel_shown = true;
        ui->sel_by_keys = true;
        return MOVE_UI_UPDATE;
    }

    // Everything below acts on the selected square, so without a visible selection these keys are
    // left unhandled.
    if (!ui->sel_shown)
        return nullptr;

    if (IS_CURSOR_SELECT(button)) {
        ui->sel_pencil = !ui->sel_pencil;
        ui->sel_by_keys = true;
        return MOVE_UI_UPDATE;
    }

    // Stays -1 for a key that means nothing here. Letters count from 10 in either case, and the
    // range test after them refuses those beyond the grid's side, such as 'a' in a 9 by 9 grid.
    int n = -1;
    if (button >= '1' && button <= '9')
        n = button - '0';
    else if (button >= 'a' && button <= 'z')
        n = button - 'a' + 10;
    else if (button >= 'A' && button <= 'Z')
        n = button - 'A' + 10;
    else if (button == '0' || button == '\b' || button == 127 || button == MIDDLE_BUTTON)
        n = 0;
    if (n < 0 || n > cr)
        return nullptr;

    int sq = ui->sel_y * cr + ui->sel_x;
    // The pointer cannot select a clue, but the cursor keys can stop on one.
    if (state->immutable[sq])
        return nullptr;
    // In pencil mode a filled square is left alone, even by the clearing keys.
    if (ui->sel_pencil && state->grid[sq])
        return nullptr;

    char buf[80];
    // Clearing in pencil mode is written as "R" with digit 0, which wipes the marks. Digit 7 at
    // column 4, row 0 gives "R4,0,7", or "P4,0,7" as a mark.
    std::snprintf(buf, sizeof(buf), "%c%d,%d,%d",
                  (ui->sel_pencil && n > 0) ? 'P' : 'R', ui->sel_x, ui->sel_y, n);
    // After a pointer selection each digit needs a new press; a keyboard selection stays so that
    // several marks can be typed in a row.
    if (!ui->sel_by_keys)
        ui->sel_shown = false;
    return dupstr(buf);
}

// Applies a move to a copy of the position and returns null for text it cannot accept. Moves are
// checked in full here, and the copy is made only once nothing can fail, so an early return has
// nothing to free.
static game_state *execute_move(const game_state *from, const char *move)
{
    int cr = from->cr, area = cr * cr;

    if (move[0] == 'S') {
        const char *p = move + 1;
        std::vector<unsigned char> g((size_t)area);
        for (int i = 0; i < area; i++) {
            if (i > 0) {
                if (*p != ',')
                    return nullptr;
                p++;
            }
            int n;
            if (!read_decimal(&p, MAX_SYMBOLS, &n) || n < 1 || n > cr)
                return nullptr;
            g[(size_t)i] = (unsigned char)n;
        }
        // Trailing text makes the whole move invalid, as it does for "R" and "P" below.
        if (*p)
            return nullptr;
        game_state *ret = dup_game(from);
        std::memcpy(ret->grid, g.data(), (size_t)area);
        // solve_used travels with every later copy, so neither the flash nor the completion report
        // can follow.
        ret->completed = ret->solve_used = true;
        return ret;
    }

    if (move[0] == 'R' || move[0] == 'P') {
        const char *p = move + 1;
        int x, y, n;
        // The || stops at the first mismatch. If the text ends where a comma is expected, p does
        // step past the terminator, but it is not read again.
        if (!read_decimal(&p, MAX_SYMBOLS, &x) || *p++ != ',' ||
            !read_decimal(&p, MAX_SYMBOLS, &y) || *p++ != ',' ||
            !read_decimal(&p, MAX_SYMBOLS, &n) || *p)
            return nullptr;
        if (x < 0 || x >= cr || y < 0 || y >= cr || n < 0 || n > cr)
            return nullptr;
        int sq = y * cr + x;
        game_state *ret = dup_game(from);
        // A "P" move with digit 0 falls through to the other branch and clears the square.
        if (move[0] == 'P' && n > 0) {
            ret->pencil[sq * cr + n - 1] ^= 1;
        } else {
            ret->grid[sq] = (unsigned char)n;
            std::memset(ret->pencil + sq * cr, 0, (size_t)cr);
            // Once set, completed is kept even if the player then changes a digit, so the test is
            // skipped from there on.
            if (!ret->completed && check_valid(cr, ret->blocks, ret->xtype, ret->grid))
                ret->completed = true;
        }
        return ret;
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    int cr = params->c * params->r;
    *x = *y = cr * tilesize + 2 * (tilesize / 2) + 1;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    float bg[3];
    frontend_default_colour(fe, bg);
    set_colour(ret, COL_BACKGROUND, bg[0], bg[1], bg[2]);
    // scale_colour is given only the index of its base colour, so the background entry has to be
    // set before this call.
    scale_colour(ret, COL_XDIAGONALS, COL_BACKGROUND, 0.9F);
    set_colour(ret, COL_GRID, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_CLUE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_USER, 0.0F, 0.6F * bg[1], 0.0F);
    scale_colour(ret, COL_HIGHLIGHT, COL_BACKGROUND, 0.78F);
    set_colour(ret, COL_ERROR, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_PENCIL, 0.5F * bg[0], 0.5F * bg[1], bg[2]);
    set_colour(ret, COL_KILLER, 0.5F * bg[0], 0.5F * bg[1], 0.1F * bg[2]);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    int cr = state->cr, area = cr * cr;
    game_drawstate *ds = snew(game_drawstate);
    // With this false, game_redraw paints the background and every square, whatever the arrays
    // below hold.
    ds->started = false;
    ds->cr = cr;
    ds->xtype = state->xtype;
    ds->tilesize = 0;
    ds->grid = snewn(area, unsigned char);
    // cr + 2 is no digit and not the 0 of an empty square, so it cannot match any real content.
    std::memset(ds->grid, cr + 2, (size_t)area);
    ds->pencil = snewn(area * cr, unsigned char);
    std::memset(ds->pencil, 0, (size_t)area * cr);
    ds->highlight = snewn(area, int);
    for (int i = 0; i < area; i++)
        ds->highlight[i] = 0;
    /* One count per digit of every row, column, block and diagonal. */
    ds->counters = snewn((3 * cr + 2) * (cr + 1), int);
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->grid);
    sfree(ds->pencil);
    sfree(ds->highlight);
    sfree(ds->counters);
    sfree(ds);
}

/* Cage sums stay readable on small tiles: never below this height. */
static int cage_sum_font(int ts)
{
    // A 48-pixel tile gives 12, and a 24-pixel one gives 10 instead of 6. Below 20 pixels the cap
    // of half a tile wins: 16 gives 8.
    return std::min(std::max(ts / 4, 10), ts / 2);
}

/* What a cage sum takes off the top of its square. */
static int cage_sum_height(int ts)
{
    // Matches the patch that draw_number paints behind the sum: the baseline lies at four fifths
    // of the font size, with two pixels more. A 48-pixel tile gives 9 + 2 = 11.
    return cage_sum_font(ts) * 4 / 5 + 2;
}

// Repaints one square completely, from background to digit or marks, and then records it in ds.
// The layers must keep this order, as each one covers the ones before it.
static void draw_number(drawing *dr, game_drawstate *ds, const game_state *state,
                        int x, int y, int hl)
{
    int cr = ds->cr, ts = ds->tilesize;
    int border = ts / 2;
    // Extra thickness on each side of the lines between blocks: 1 pixel on tiles below 64, 2 at
    // 64, 3 at 96. game_redraw must use the same value.
    int gx = ts >= 64 ? ts / 32 : 1;
    const int *wb = state->blocks->whichblock;
    int sq = y * cr + x;

    // No grid line is drawn as such: the lines are what the squares leave uncovered of the
    // rectangle in COL_GRID that game_redraw paints first. Two squares of different blocks stay 1
    // + 2 * gx pixels apart.
    int tx = border + x * ts + 1 + gx, ty = border + y * ts + 1 + gx;
    int tw = ts - 1 - 2 * gx, th = tw;

    // False for a neighbour outside the grid, which keeps the outer frame as thick as a block
    // boundary.
    auto sameblock = [&](int dx, int dy) {
        int nx = x + dx, ny = y + dy;
        return nx >= 0 && nx < cr && ny >= 0 && ny < cr && wb[ny * cr + nx] == wb[sq];
    };

    // Towards a neighbour in the same block the square grows by gx, and the neighbour does the
    // same, so a line of one pixel is left between them.
    int cx = tx, cy = ty, cw = tw, ch = th;
    if (sameblock(-1, 0)) {
        cx -= gx;
        cw += gx;
    }
    if (sameblock(+1, 0))
        cw += gx;
    if (sameblock(0, -1)) {
        cy -= gx;
        ch += gx;
    }
    if (sameblock(0, +1))
        ch += gx;

    // Confines the drawing to this square, so that a wide digit or sum cannot spill into a
    // neighbour that is not being repainted.
    clip(dr, cx, cy, cw, ch);

    bool ondiag = state->xtype && (x == y || x + y == cr - 1);
    draw_rect(dr, cx, cy, cw, ch,
              (hl & 15) == 1 ? COL_HIGHLIGHT : ondiag ? COL_XDIAGONALS : COL_BACKGROUND);

    /* Where thick block lines meet at a corner the widened square would
     * cover the junction. */
    for (int dy = -1; dy <= 1; dy += 2)
        for (int dx = -1; dx <= 1; dx += 2) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || nx >= cr || ny < 0 || ny >= cr)
                continue;
            // Only where both side neighbours share the block and the diagonal one does not. The
            // gx by gx corner is then painted back in the grid colour.
            if (!sameblock(dx, 0) || !sameblock(0, dy) || sameblock(dx, dy))
                continue;
            draw_rect(dr, dx < 0 ? cx : cx + cw - gx, dy < 0 ? cy : cy + ch - gx, gx, gx,
                      COL_GRID);
        }

    // Pencil mode is shown as a triangle over the top left corner, half the square along each
    // side.
    if ((hl & 15) == 2) {
        int coords[6] = {cx, cy, cx + cw / 2, cy, cx, cy + ch / 2};
        /* On the diagonal shading the highlight grey alone hardly shows:
         * there the pencil-mode corner takes the pencil marks' colour. */
        int fill = ondiag ? COL_PENCIL : COL_HIGHLIGHT;
        draw_polygon(dr, coords, 3, fill, fill);
    }
    // The highlight and diagonal greys are close, 0.78 and 0.9 of the background, so a selected
    // diagonal square also gets a frame, 4 pixels wide on a 48-pixel tile. The flash colours the
    // whole grid and goes without.
    if ((hl & 15) == 1 && ondiag && !(hl & HL_FLASH)) {
        int fw = std::max(2, ts / 12);
        draw_rect(dr, tx, ty, tw, fw, COL_GRID);
        draw_rect(dr, tx, ty + th - fw, tw, fw, COL_GRID);
        draw_rect(dr, tx, ty, fw, th, COL_GRID);
        draw_rect(dr, tx + tw - fw, ty, fw, th, COL_GRID);
    }

    bool sum_shown = false;
    if (state->killer) {
        const int *kb = state->kblocks->whichblock;
        int colour = (hl & HL_CAGE_ERROR) ? COL_ERROR : COL_KILLER;
        auto samecage = [&](int dx, int dy) {
            int nx = x + dx, ny = y + dy;
            return nx >= 0 && nx < cr && ny >= 0 && ny < cr && kb[ny * cr + nx] == kb[sq];
        };
        // The cage outline runs this far inside the square, which keeps it clear of the grid
        // lines.
        int t = 3 * gx;
        int x0 = tx + t, y0 = ty + t, x1 = tx + tw - 1 - t, y1 = ty + th - 1 - t;
        int left = cx, right = cx + cw - 1, top = cy, bottom = cy + ch - 1;
        // Where the cage continues into a neighbour the outline runs on to the square's edge to
        // meet the neighbour's part; where the cage ends it stops at the inset corner.
        int ylo = samecage(0, -1) ? top : y0, yhi = samecage(0, +1) ? bottom : y1;
        int xlo = samecage(-1, 0) ? left : x0, xhi = samecage(+1, 0) ? right : x1;
        if (!samecage(-1, 0))
            draw_line(dr, x0, ylo, x0, yhi, colour);
        if (!samecage(+1, 0))
            draw_line(dr, x1, ylo, x1, yhi, colour);
        if (!samecage(0, -1))
            draw_line(dr, xlo, y0, xhi, y0, colour);
        if (!samecage(0, +1))
            draw_line(dr, xlo, y1, xhi, y1, colour);
        for (int dy = -1; dy <= 1; dy += 2)
            for (int dx = -1; dx <= 1; dx += 2) {
                // An inner corner of the cage: no outline passes through this square, but those of
                // its two neighbours have to be joined around the foreign square on the diagonal.
                if (!samecage(dx, 0) || !samecage(0, dy) || samecage(dx, dy))
                    continue;
                int xc = dx < 0 ? x0 : x1, yc = dy < 0 ? y0 : y1;
                int xe = dx < 0 ? left : right, ye = dy < 0 ? top : bottom;
                draw_line(dr, xc, ye, xc, yc, colour);
                draw_line(dr, xe, yc, xc, yc, colour);
            }
        if (state->cage_sums[sq]) {
            /* At a handheld's tile size a quarter of the tile is a few
             * pixels: the sum gets a readable height of its own, dark on
             * a patch of the square's colour that breaks the outline. */
            char str[20];
            int len = std::snprintf(str, sizeof(str), "%d", state->cage_sums[sq]);
            int fs = cage_sum_font(ts);
            int sx = tx + gx + 1, top = ty + gx;
            int base = top + fs * 4 / 5;
            // The width is an estimate of three fifths of the font size per character: on a
            // 48-pixel tile "17" gets 2 * 7 + 2 = 16 pixels.
            draw_rect(dr, sx - 1, top, len * (fs * 3 / 5) + 2, base - top + 2,
                      (hl & 15) == 1 ? COL_HIGHLIGHT : ondiag ? COL_XDIAGONALS : COL_BACKGROUND);
            draw_text(dr, sx, base, FONT_VARIABLE, fs, ALIGN_VNORMAL | ALIGN_HLEFT,
                      (hl & HL_CAGE_ERROR) ? COL_ERROR : COL_CLUE, str);
            sum_shown = true;
        }
    }

    int n = state->grid[sq];
    if (n) {
        char str[2] = {digit_char(n), '\0'};
        // A clue keeps its own colour even when it is part of a conflict; the red shows on the
        // player's digits.
        int colour = state->immutable[sq] ? COL_CLUE
            : (hl & HL_ERROR)               ? COL_ERROR
                                            : COL_USER;
        draw_text(dr, tx + ts / 2, ty + ts / 2, FONT_VARIABLE, ts / 2,
                  ALIGN_VCENTRE | ALIGN_HCENTRE, colour, str);
    } else {
        int npencil = 0;
        for (int i = 0; i < cr; i++)
            if (state->pencil[sq * cr + i])
                npencil++;
        if (npencil) {
            int pl = tx + gx, pt = ty + gx, pwid = ts - gx, phgt = ts - gx;
            if (state->killer) {
                pl += 3 * gx;
                pt += 3 * gx;
                pwid -= 6 * gx;
                phgt -= 6 * gx;
                // The sum takes its height off the top of the space for the marks.
                if (sum_shown) {
                    pt += cage_sum_height(ts);
                    phgt -= cage_sum_height(ts);
                }
            }
            int pw = 3;
            float bestsize = -1.0F;
            // Tries each number of columns from 3 up and keeps the one that gives the largest
            // marks, with at least two rows. For five marks in 47 by 47 pixels, 3 columns give
            // 15.7 and 4 give 11.75, so 3 is chosen. A tie keeps the smaller number.
            for (int w = 3; w < std::max(npencil, 4); w++) {
                int h = std::max(2, (npencil + w - 1) / w);
                float fs = std::min((float)pwid / (float)w, (float)phgt / (float)h);
                if (fs > bestsize) {
                    bestsize = fs;
                    pw = w;
                }
            }
            int ph = std::max(2, (npencil + pw - 1) / pw);
            int size = std::min(pwid / pw, phgt / ph);
            // On very small tiles the division can come to 0, and then no marks are drawn.
            if (size > 0) {
                int pleft = tx + (ts - size * pw) / 2;
                int ptop = ty + (ts - size * ph) / 2;
                // Centring in the tile takes no account of the sum, so the marks are pushed down
                // to start below it.
                if (sum_shown)
                    ptop = std::max(ptop, ty + gx + cage_sum_height(ts));
                // Counts the marks drawn, not the digits, so they are packed without gaps: with
                // marks 2, 5, 7 and 9 in three columns, the 9 starts the second row.
                int k = 0;
                for (int i = 0; i < cr; i++) {
                    if (!state->pencil[sq * cr + i])
                        continue;
                    char str[2] = {digit_char(i + 1), '\0'};
                    draw_text(dr, pleft + (k % pw) * size + size / 2,
                              ptop + (k / pw) * size + size / 2, FONT_VARIABLE, size,
                              ALIGN_VCENTRE | ALIGN_HCENTRE, COL_PENCIL, str);
                    k++;
                }
            }
        }
    }

    unclip(dr);
    draw_update(dr, cx, cy, cw, ch);

    // Recorded after painting. game_redraw compares against these three, so anything new that
    // changes a square's look has to be recorded and compared as well.
    ds->grid[sq] = (unsigned char)n;
    std::memcpy(ds->pencil + sq * cr, state->pencil + sq * cr, (size_t)cr);
    ds->highlight[sq] = hl;
}

// Works out the errors for the whole grid first, then the highlight of each square, and calls
// draw_number only where something changed.
static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    int cr = ds->cr, area = cr * cr, ts = ds->tilesize;
    int border = ts / 2;
    int gx = ts >= 64 ? ts / 32 : 1;
    int size = cr * ts + 2 * border + 1;

    if (!ds->started) {
        draw_rect(dr, 0, 0, size, size, COL_BACKGROUND);
        // This becomes the grid lines once the squares are painted over it. It reaches gx beyond
        // the grid for the thick outer frame.
        draw_rect(dr, border - gx, border - gx, cr * ts + 1 + 2 * gx, cr * ts + 1 + 2 * gx,
                  COL_GRID);
    }

    /* Errors: a digit twice in a region, a full cage with the wrong sum. */
    std::vector<int> err((size_t)area, 0);
    {
        // Regions are numbered rows first, then columns, blocks and the two diagonals. For side 9
        // the diagonals are 27 and 28, and digit d of region g is counted at g * 10 + d.
        int nreg = 3 * cr + (state->xtype ? 2 : 0);
        int *count = ds->counters;
        std::fill(count, count + nreg * (cr + 1), 0);
        auto regions = [&](int sq, int *out) {
            int x = sq % cr, y = sq / cr, n = 0;
            out[n++] = y;
            out[n++] = cr + x;
            out[n++] = 2 * cr + state->blocks->whichblock[sq];
            if (state->xtype) {
                if (x == y)
                    out[n++] = 3 * cr;
                if (x + y == cr - 1)
                    out[n++] = 3 * cr + 1;
            }
            return n;
        };
        // A row, a column and a block, plus both diagonals for the centre square of an odd grid.
        int regs[5];
        for (int sq = 0; sq < area; sq++) {
            int d = state->grid[sq];
            if (!d)
                continue;
            int nr = regions(sq, regs);
            for (int j = 0; j < nr; j++)
                count[regs[j] * (cr + 1) + d]++;
        }
        // Needs a second pass because a repeat is known only when all squares are counted; this
        // way every copy of the digit is marked, not just the later ones.
        for (int sq = 0; sq < area; sq++) {
            int d = state->grid[sq];
            if (!d)
                continue;
            int nr = regions(sq, regs);
            for (int j = 0; j < nr; j++)
                if (count[regs[j] * (cr + 1) + d] > 1)
                    err[(size_t)sq] |= HL_ERROR;
        }
        if (state->killer) {
            const block_layout *kb = state->kblocks;
            for (int b = 0; b < kb->nr_blocks; b++) {
                int sum = 0, first = area;
                bool full = true;
                /* A digit twice in a cage is wrong like twice in a row. */
                int seen[MAX_SYMBOLS + 1] = {0};
                // Empty squares are counted under 0, an entry that is never looked at.
                for (int i = 0; i < kb->nr_squares[b]; i++)
                    seen[state->grid[kb->blocks[b][i]]]++;
                for (int i = 0; i < kb->nr_squares[b]; i++) {
                    int sq = kb->blocks[b][i];
                    // The lowest square index of the cage, which is where its sum is stored.
                    first = std::min(first, sq);
                    if (!state->grid[sq])
                        full = false;
                    else if (seen[state->grid[sq]] > 1)
                        err[(size_t)sq] |= HL_ERROR;
                    sum += state->grid[sq];
                }
                // The sum is judged only when the cage is full, as a partial sum says nothing yet.
                // All its squares are marked so that the whole outline changes colour.
                if (full && first < area && sum != state->cage_sums[first])
                    for (int i = 0; i < kb->nr_squares[b]; i++)
                        err[(size_t)kb->blocks[b][i]] |= HL_CAGE_ERROR;
            }
        }
    }

    bool flash_on = flashtime > 0 &&
        (flashtime <= FLASH_TIME / 3 || flashtime >= FLASH_TIME * 2 / 3);

    for (int y = 0; y < cr; y++)
        for (int x = 0; x < cr; x++) {
            int sq = y * cr + x;
            int hl = 0;
            if (ui->sel_shown && ui->sel_x == x && ui->sel_y == y)
                hl = ui->sel_pencil ? 2 : 1;
            // Replaces the selection for the time of the flash. The error bits are added
            // afterwards and so still show.
            if (flash_on)
                hl = 1 | HL_FLASH;
            hl |= err[(size_t)sq];
            if (ds->started && ds->grid[sq] == state->grid[sq] && ds->highlight[sq] == hl &&
                !std::memcmp(ds->pencil + sq * cr, state->pencil + sq * cr, (size_t)cr))
                continue;
            draw_number(dr, ds, state, x, y, hl);
        }

    // The first pass also painted the border, which the updates made by draw_number for single
    // squares do not cover.
    if (!ds->started) {
        draw_update(dr, 0, 0, size, size);
        ds->started = true;
    }
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used)
        return FLASH_TIME;
    return 0.0F;
}

/* ---------------------------------------------------------------------- */
/* For the tests: grade a puzzle.                                         */

int ninegrid_grade(const char *params_text, const char *desc, int maxdiff,
                   int max_killer_diff, int *killer_diff, unsigned char *solution)
{
    game_params *params = default_params();
    decode_params(params, params_text);
    // The order matters: validate_desc multiplies c and r, and so needs parameters that have
    // already been checked.
    if (validate_params(params, false) || validate_desc(params, desc)) {
        free_flat_params(params);
        return -1;
    }
    game_state *state = new_game(nullptr, params, desc);
    int cr = state->cr, area = cr * cr;
    std::vector<unsigned char> grid(state->grid, state->grid + area);
    difficulty_result dlev = {maxdiff, max_killer_diff, 0, 0};
    int ret = solve_grid(cr, state->blocks, state->kblocks, state->xtype, grid.data(),
                     state->cage_sums, &dlev);
    if (killer_diff)
        *killer_diff = dlev.killer_diff;
    // solution must have room for cr * cr bytes. It receives the grid as the solver left it,
    // whatever the result.
    if (solution)
        std::memcpy(solution, grid.data(), (size_t)area);
    free_game(state);
    free_flat_params(params);
    return ret;
}

// A const object at namespace scope is local to its file in C++. This declaration gives the
// definition below external linkage, so that other files can refer to it.
extern const game ninegrid;
const game ninegrid = {
    .name = "Ninegrid",
    .help_topic = "games.ninegrid",
    .help_id = "ninegrid",
    .default_params = default_params,
    .game_fetch_preset = game_fetch_preset,
    .decode_params = decode_params,
    .encode_params = encode_params,
    .dup_params = dup_flat_params<sizeof(game_params)>,
    .game_configure = game_configure,
    .custom_params = custom_params,
    .validate_params = validate_params,
    .new_game_desc = new_game_desc,
    .validate_desc = validate_desc,
    .new_game = new_game,
    .dup_game = dup_game,
    .free_game = free_game,
    .can_solve = true,
    .solve_game = solve_game,
    .can_format_as_text_ever = true,
    .game_can_format_as_text_now = game_can_format_as_text_now,
    .game_text_format = game_text_format,
    .new_ui = new_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 48,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
    .flags = REQUIRE_NUMPAD,
};
