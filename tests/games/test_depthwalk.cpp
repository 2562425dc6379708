/*
 * Tests of Depthwalk: the maze generator, the orientation model, play
 * through the mid-end, the guide, drawing and hostile input.
 *
 * The maze is read through its text form into this file's own model (cell
 * walls, breadth-first distances, orientations as pairs of vectors); what
 * the game shows is read back from its panel drawing, never from its own
 * flags.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "../../games/depthwalk_maze.h"
#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *dw() { return find_game("depthwalk"); }

/* ---------------------------------------------------------------------- */
/* Orientation as vectors: N +a, S -a, W +b, E -b, U +c, D -c.            */

struct Vec {
    int x, y, z;
    bool operator==(const Vec &o) const { return x == o.x && y == o.y && z == o.z; }
    Vec operator-() const { return Vec{-x, -y, -z}; }
};

// The order pairs opposite directions, so d ^ 1 reverses a direction and d / 2 names its axis. The
// wall bits, the stored ways and the letters "NSWEUD" use the same numbering, so reordering this
// table would break the checks that rely on it.
const Vec dir_vec[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Gives -1 for a vector that is not one of the six unit directions. Such a result would spoil the
// packed byte built from it, so callers pass only axis vectors.
int vec_dir(const Vec &v)
{
    for (int d = 0; d < 6; d++)
        if (dir_vec[d] == v)
            return d;
    return -1;
}

Vec cross(const Vec &a, const Vec &b)
{
    return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Orient {
    // Forward and up, which must lie on different axes. Left is derived from them rather than
    // stored, so the three cannot drift apart.
    Vec f, u;
    // The high four bits hold the forward direction and the low four the up direction, so 0x04
    // means facing N with U overhead. Both halves must be below 6, because they index dir_vec
    // unchecked.
    static Orient of(int byte) { return Orient{dir_vec[byte >> 4], dir_vec[byte & 15]}; }
    int byte() const { return vec_dir(f) * 16 + vec_dir(u); }
    // Up crossed with forward. Facing N (1,0,0) with U (0,0,1) overhead gives (0,1,0), which is W.
    // Swapping the operands would give the right-hand side instead.
    Vec left() const { return cross(u, f); }
    /* Relative direction (forward, back, left, right, up, down) as absolute. */
    int rel(int r) const
    {
        // The order here is what the REL_ constants and the panel letters index: an even r and r +
        // 1 are opposites, as in dir_vec.
        const Vec v[6] = {f, -f, left(), -left(), u, -u};
        return vec_dir(v[r]);
    }
    // Types 1 to 7 are the rotations: turn about, left, right, pitch up, pitch down and the two
    // rolls. A turn keeps up, a pitch changes both vectors and a roll keeps forward. From 0x04,
    // type 2 gives 0x24 and type 4 gives 0x41. Steps and marks fall through to the default and
    // leave the orientation as it is.
    Orient moved(int type) const
    {
        switch (type) {
        case 1: return Orient{-f, u};
        case 2: return Orient{left(), u};
        case 3: return Orient{-left(), u};
        case 4: return Orient{u, -f};
        case 5: return Orient{-u, f};
        case 6: return Orient{f, -left()};
        case 7: return Orient{f, left()};
        default: return *this;
        }
    }
};

// Of the 36 pairs of directions, the 12 whose forward and up share an axis are impossible, which
// leaves 24.
std::vector<int> all_orientations()
{
    std::vector<int> ret;
    for (int f = 0; f < 6; f++)
        for (int u = 0; u < 6; u++)
            if (f / 2 != u / 2)
                ret.push_back(f * 16 + u);
    return ret;
}

/* ---------------------------------------------------------------------- */
/* The maze as this file sees it.                                         */

struct Model {
    // The three sizes. C varies fastest in the cell numbering, and a flat maze has C equal to 1.
    int A = 0, B = 0, C = 0;
    // One word per cell: bits 0 to 5 are the walls by direction, 0x40 is solid rock, 0x80 the
    // protected target, 0x200 a player's mark, and 0x400 says that bits 11 to 13 hold the way to
    // the target.
    std::vector<int> cells;
    int target[3], approach[3], start[3], pos[3];
    int start_orient = 0, orient = 0;
    long marks = 0, moves = 0, turns = 0;

    int n() const { return A * B * C; }
    // Row-major numbering, the same order in which the text form lists its cells. In a 5x5x5 maze
    // the place 1, 2, 3 becomes (1 * 5 + 2) * 5 + 3 = 38, and nb() takes the number apart the same
    // way.
    int idx(const int *p) const { return (p[0] * B + p[1]) * C + p[2]; }
    int idx(int a, int b, int c) const { return (a * B + b) * C + c; }
    bool wall(int i, int d) const { return (cells[(size_t)i] & (1 << d)) != 0; }
    bool solid(int i) const { return (cells[(size_t)i] & 0x40) != 0; }
    // The neighbouring cell whether or not a wall stands between, or -1 beyond the outside.
    // Callers that want to move must test wall() as well.
    int nb(int i, int d) const
    {
        int c = i % C, b = (i / C) % B, a = i / (B * C);
        a += dir_vec[d].x, b += dir_vec[d].y, c += dir_vec[d].z;
        if (a < 0 || a >= A || b < 0 || b >= B || c < 0 || c >= C)
            return -1;
        return idx(a, b, c);
    }
    // Counts missing wall bits, so 1 means a dead end. The neighbours are not looked at.
    int openings(int i) const
    {
        int k = 0;
        for (int d = 0; d < 6; d++)
            k += !wall(i, d);
        return k;
    }
    /* Path lengths from a cell through open walls; -1 where unreachable. */
    std::vector<int> distances(int from) const
    {
        // The value -1 doubles as "not yet visited". Cells leave the queue in order of distance,
        // so the first distance written to a cell is the shortest and is never changed.
        std::vector<int> dist((size_t)n(), -1);
        std::deque<int> q{from};
        dist[(size_t)from] = 0;
        while (!q.empty()) {
            int i = q.front();
            q.pop_front();
            for (int d = 0; d < 6; d++) {
                int j = nb(i, d);
                // The test of j keeps a missing outer wall from indexing outside the array; that
                // fault is reported by check_maze instead.
                if (!wall(i, d) && j >= 0 && dist[(size_t)j] < 0) {
                    dist[(size_t)j] = dist[(size_t)i] + 1;
                    q.push_back(j);
                }
            }
        }
        return dist;
    }
    // The flag has to be tested first, because a direction field of 0 is also a valid way, N. A
    // word with 0x1C00 set has the flag and 3 in bits 11 to 13, so its way is E.
    int way(int i) const { return (cells[(size_t)i] & 0x400) ? (cells[(size_t)i] >> 11) & 7 : -1; }
};

// Goes through a temporary file because maze_save writes to a stream. The tests compare mazes by
// this text and build their model from it.
std::string save_text(const maze *m)
{
    FILE *fp = std::tmpfile();
    EXPECT_NE(fp, nullptr);
    EXPECT_EQ(maze_save(m, fp), 0);
    // Needed between writing and reading the same stream: it moves back to the beginning and
    // allows the change of direction.
    std::rewind(fp);
    std::string s;
    char buf[4096];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof(buf), fp)) > 0)
        s.append(buf, k);
    std::fclose(fp);
    return s;
}

// Returns what maze_load returns, which is null for a refused text. The caller owns a maze that
// comes back and frees it with maze_free.
maze *load_text(const std::string &text)
{
    FILE *fp = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), fp);
    std::rewind(fp);
    maze *m = maze_load(fp);
    std::fclose(fp);
    return m;
}

Model parse_save(const std::string &text)
{
    Model md;
    const char *p = text.c_str();
    // Steps over the header line; the numbers start on the second line.
    p = std::strchr(p, '\n') + 1;
    int tmp;
    long rng, mode;
    // Seven lines of numbers: position with orientation, target, approach, a triple that is read
    // and dropped, start with orientation, five counters and settings, and the sizes. They make 4
    // + 3 + 3 + 3 + 4 + 5 + 3 = 25 values.
    int k = std::sscanf(p, "%d %d %d %d\n%d %d %d\n%d %d %d\n%d %d %d\n%d %d %d %d\n%ld %ld %ld %ld %ld\n%d %d %d",
                        &md.pos[0], &md.pos[1], &md.pos[2], &md.orient, &md.target[0],
                        &md.target[1], &md.target[2], &md.approach[0], &md.approach[1],
                        &md.approach[2], &tmp, &tmp, &tmp, &md.start[0], &md.start[1],
                        &md.start[2], &md.start_orient, &md.marks, &md.moves, &md.turns, &rng,
                        &mode, &md.A, &md.B, &md.C);
    EXPECT_EQ(k, 25);
    // The scan treats a newline like any other white space and does not move p, so the seven lines
    // are stepped over here to reach the first cell.
    for (int i = 0; i < 7; i++)
        p = std::strchr(p, '\n') + 1;
    // There is one cell to a line, and the count comes from the sizes just read, so this loop must
    // stay after the scan.
    for (int i = 0; i < md.n(); i++) {
        md.cells.push_back(std::atoi(p));
        p = std::strchr(p, '\n') + 1;
    }
    // Nothing may be left between the last cell and the end marker, so a wrong number of cells
    // shows up here.
    EXPECT_STREQ(p, "<<-DEPTHWALK  EOF->>\n");
    return md;
}

Model model_of(const maze *m)
{
    return parse_save(save_text(m));
}

/* What a generated description says the maze is made from. */
struct DescInfo {
    // The letters are turned into the numbers maze_new takes. The display setting is kept apart,
    // since it has no part in building the maze.
    int w, l, h, target, loops, display;
    long seed;
};

// Reads sizes, target letter, display letter, loops letter and seed, in that order. "3x4x5fld77"
// gives sizes 3, 4 and 5, target 2, display 1, loops 1 and seed 77.
DescInfo parse_desc(const std::string &desc)
{
    DescInfo d{};
    char t, disp, loops;
    EXPECT_EQ(std::sscanf(desc.c_str(), "%dx%dx%d%c%c%c%ld", &d.w, &d.l, &d.h, &t, &disp,
                          &loops, &d.seed),
              7)
        << desc;
    // The letter's place in the string is its number: corner 0, edge 1, face 2, anywhere 3. The
    // letter must be one of the four, because the result of the search is used unchecked.
    d.target = (int)(std::strchr("cefa", t) - "cefa");
    d.display = (int)(std::strchr("nlw", disp) - "nlw");
    d.loops = loops == 'd';
    return d;
}

// Rebuilds the maze of a description without the game, which works because equal arguments give
// equal mazes. The caller frees it with maze_free.
maze *maze_of_desc(const DescInfo &d)
{
    return maze_new(d.w, d.l, d.h, d.target, d.loops, d.seed);
}

// Takes what follows the first colon. Without a colon, npos + 1 wraps to 0 and the whole string
// comes back.
std::string desc_of(const std::string &id)
{
    return id.substr(id.find(':') + 1);
}

/*
 * The rules every generated maze keeps: walls on both sides and round the
 * outside, every open cell reachable from the target, the target a dead
 * end opening onto the approach cell, the start a dead end as far from
 * the target as any cell (without loops) and facing its opening, and the
 * way stored in each cell leading to the target.
 */
void check_maze(const Model &md, int target_kind, bool loops)
{
    // The ASSERT macros in here leave only this function, so a caller carries on after a fatal
    // failure. They stand where later lines would index with a bad value or repeat one fault many
    // times.
    const int n = md.n();
    const int t = md.idx(md.target), ap = md.idx(md.approach), st = md.idx(md.start);
    int carved = 0, edges = 0;
    for (int i = 0; i < n; i++) {
        for (int d = 0; d < 6; d++) {
            int j = md.nb(i, d);
            if (j < 0) {
                ASSERT_TRUE(md.wall(i, d)) << "outer wall missing at " << i;
            } else {
                // d ^ 1 is the same wall seen from the neighbour. The distances and the routes
                // rely on this symmetry, since they run from the goal outwards and are then walked
                // towards it.
                ASSERT_EQ(md.wall(i, d), md.wall(j, d ^ 1)) << "one-sided wall at " << i;
                /* Rock has no walls inside it, but the maze is walled
                 * off from it. */
                if (!md.wall(i, d)) {
                    ASSERT_EQ(md.solid(i), md.solid(j)) << "opening into rock at " << i;
                    // An opening between two carved cells is met once from either side, hence the
                    // halving after the loop.
                    edges += !md.solid(i);
                }
            }
        }
        EXPECT_EQ(md.cells[(size_t)i] & 0x200, 0) << "cell marked at the start";
        EXPECT_EQ((md.cells[(size_t)i] & 0x80) != 0, i == t) << "protected " << i;
        carved += !md.solid(i);
    }
    edges /= 2;
    if (!loops) {
        // A connected graph of k cells with k - 1 openings has no loop. The connectedness is
        // checked separately below, by the distances from the target.
        EXPECT_EQ(edges, carved - 1) << "a maze without loops is a tree";
    }

    /* Where the target may lie. */
    auto on_face = [&](int v, int max) { return v == 0 || v == max; };
    // Counts the axes on which the target lies at an end. An axis of size 1 counts by itself, as
    // its only value 0 is an end, so in a flat maze the third axis adds one everywhere.
    int faces = on_face(md.target[0], md.A - 1) + on_face(md.target[1], md.B - 1) +
                on_face(md.target[2], md.C - 1);
    // This is a minimum: a face target may also happen to lie on an edge or in a corner, and kind
    // 3 may lie anywhere.
    int need = target_kind == 0 ? 3 : target_kind == 1 ? 2 : target_kind == 2 ? 1 : 0;
    EXPECT_GE(faces, need) << "target kind " << target_kind;

    std::vector<int> dist = md.distances(t);
    // Works in both directions: a carved cell must be reachable, and solid rock must not be.
    for (int i = 0; i < n; i++)
        EXPECT_EQ(dist[(size_t)i] >= 0, !md.solid(i)) << "reachability of " << i;
    EXPECT_EQ(md.openings(t), 1);
    EXPECT_EQ(dist[(size_t)ap], 1);
    EXPECT_GE(md.openings(ap), 1);
    // One opening leads to the target and at most one more to the rest of the maze. This also
    // holds with loops, which leave the approach cell alone.
    EXPECT_LE(md.openings(ap), 2);
    EXPECT_EQ(md.openings(st), 1) << "the start is a dead end";
    EXPECT_GT(dist[(size_t)st], 0);
    if (!loops) {
        EXPECT_EQ(dist[(size_t)st], *std::max_element(dist.begin(), dist.end()))
            << "the start is a farthest cell";
    }
    // The forward half of the orientation byte is the direction number itself, so it can be used
    // as a wall index directly.
    int facing = md.start_orient >> 4;
    EXPECT_FALSE(md.wall(st, facing)) << "the start faces its opening";
    EXPECT_EQ(md.pos[0], md.start[0]);
    EXPECT_EQ(md.orient, md.start_orient);

    /* The stored ways lead every open cell to the target, one step nearer
     * each time on a tree. */
    for (int i = 0; i < n; i++) {
        if (md.solid(i) || i == t)
            continue;
        int w = md.way(i);
        ASSERT_GE(w, 0) << "no way stored at " << i;
        ASSERT_FALSE(md.wall(i, w));
        if (!loops) {
            // Asked only of trees. With loops a stored way may lead along a longer path, so there
            // just the walk from the start below is checked.
            EXPECT_EQ(dist[(size_t)md.nb(i, w)], dist[(size_t)i] - 1);
        }
    }
    int cur = st, steps = 0;
    // The bound ends the walk when the ways run in a circle: a path without repeats has fewer than
    // n steps, so more than that can only be a failure.
    while (cur != t && steps <= n) {
        cur = md.nb(cur, md.way(cur));
        steps++;
    }
    EXPECT_EQ(cur, t) << "following the ways from the start";
}

/* ---------------------------------------------------------------------- */
/* Reading the panel back from a redraw.                                  */

struct Panel {
    bool found = false;
    long moves = -1, turns = -1, marks = -1;
    std::string location, distance, compass, size;
    std::string letters[6]; /* forward, back, left, right, up, down */
    int lit = -1;           /* relative direction of the yellow box */
    bool disc = false;      /* the target disc */
    bool guide_ahead = false; /* the guide's yellow arrow: straight on */
    int yellow_circles = 0;   /* the target disc and anything like it */
    int view_bars = 0;      /* guide bars (yellow boxes) inside the view */
};

/* The last full redraw in the recording. */
Panel read_panel(const RecordingDrawing &rec)
{
    Panel p;
    size_t begin = rec.calls.size();
    for (size_t i = rec.calls.size(); i-- > 0;) {
        const DrawCall &c = rec.calls[i];
        if (c.op == "rect" && c.args[0] == 0 && c.args[1] == 0 && c.args[4] == 0) {
            begin = i;
            break;
        }
    }
    if (begin == rec.calls.size())
        return p;
    p.found = true;
    std::vector<std::pair<std::string, int>> fixed; /* text, colour of its box */
    int last_fill = -1;
    for (size_t i = begin; i < rec.calls.size(); i++) {
        const DrawCall &c = rec.calls[i];
        if (c.op == "end")
            break;
        if (c.op == "rect")
            last_fill = c.args[4];
        if (c.op == "text" && c.args[2] == FONT_FIXED)
            fixed.push_back({c.text, last_fill});
        if (c.op == "text" && c.text.rfind("Size - ", 0) == 0)
            p.size = c.text.substr(7);
        if (c.op == "circle" && c.args[3] == 4)
            p.disc = true;
        if (c.op == "circle" && (c.args[3] == 4 || c.args[3] == 5))
            p.yellow_circles++;
        if (c.op == "polygon" && c.args[1] == 5)
            p.guide_ahead = true;
        if (c.op == "rect" && c.args[4] == 5 && c.args[0] + c.args[2] <= rec.calls[begin].args[2] * 3 / 4)
            p.view_bars++;
    }
    if (fixed.size() < 9)
        return p;
    p.moves = std::atol(fixed[0].first.c_str());
    p.turns = std::atol(fixed[1].first.c_str());
    p.marks = std::atol(fixed[2].first.c_str());
    size_t k = 3;
    if (fixed.size() == 10)
        p.location = fixed[k++].first;
    else if (fixed.size() == 11) {
        p.distance = fixed[k++].first;
        p.compass = fixed[k++].first;
    }
    /* Drawn as up, down, left, right, forward, back. */
    const int order[6] = {4, 5, 2, 3, 0, 1};
    for (int j = 0; j < 6; j++) {
        p.letters[order[j]] = fixed[k + (size_t)j].first;
        if (fixed[k + (size_t)j].second == 5)
            p.lit = order[j];
    }
    return p;
}

std::string loc(const int *p)
{
    return std::to_string(p[0]) + "-" + std::to_string(p[1]) + "-" + std::to_string(p[2]);
}

/*
 * A game through the mid-end beside this file's model: every action is
 * applied to both, and the panel the game draws must agree with the model.
 */
struct Walk {
    // The middle members are the model and tm is the real game. Both start at the same place and
    // must then be moved together through click() or key(); a key sent to tm directly leaves the
    // model behind.
    TestMidend tm;
    Model md;
    Orient o;
    int pos[3];
    long moves = 0, turns = 0, marks = 0;
    std::set<int> marked;

    // The description should ask for the coordinates display, letter l, since check_panel compares
    // the location text.
    Walk(const std::string &id, int box_w, int box_h) : tm(dw())
    {
        tm.start(id, box_w, box_h);
        // The same description gives the same maze, so this separate copy has the walls the game
        // plays in. It is freed once its text form has been read.
        maze *m = maze_of_desc(parse_desc(desc_of(id)));
        md = model_of(m);
        maze_free(m);
        o = Orient::of(md.start_orient);
        std::memcpy(pos, md.start, sizeof(pos));
    }
    int here() const { return md.idx(pos); }
    /* Guide bars expected: cells in sight (at most eight) whose way is a
     * turn, unless the target is among them. */
    int expected_bars() const
    {
        int bars = 0, cell = here();
        const int f = vec_dir(o.f);
        for (int i = 0; i < 8; i++) {
            // The target in sight cancels bars already counted for nearer cells, which is why this
            // returns 0 and does not just leave the loop.
            if (cell == md.idx(md.target))
                return 0;
            int way = md.way(cell);
            // A way straight ahead or straight back is no turn and gets no bar; f ^ 1 is the
            // direction behind.
            if (way >= 0 && way != f && way != (f ^ 1))
                bars++;
            if (md.wall(cell, f))
                break;
            cell = md.nb(cell, f);
        }
        return bars;
    }
    bool at_target() const { return here() == md.idx(md.target); }

    /* Applies a maze move type to the model. */
    void model_move(int type)
    {
        // Type 0 steps forward and 8 steps back without turning. A blocked step leaves both the
        // place and the counter alone, although the mid-end still records it as a move.
        if (type == 0 || type == 8) {
            int d = type == 0 ? vec_dir(o.f) : vec_dir(-o.f);
            if (!md.wall(here(), d)) {
                pos[0] += dir_vec[d].x, pos[1] += dir_vec[d].y, pos[2] += dir_vec[d].z;
                moves++;
            }
        } else if (type >= 1 && type <= 7) {
            o = o.moved(type);
            // Types 6 and 7 are rolls, which change the orientation but are not counted as turns.
            if (type <= 5)
                turns++;
        } else if (type == 9) {
            // A mark belongs to the cell and is toggled, so marking twice in one place brings the
            // count back to where it was.
            if (marked.count(here())) {
                marked.erase(here());
                marks--;
            } else {
                marked.insert(here());
                marks++;
            }
        }
    }

    // Reads the last full redraw in the recording. There must be one, so a caller that has cleared
    // the recording without acting has to force a redraw first.
    void check_panel()
    {
        Panel p = read_panel(tm.rec);
        ASSERT_TRUE(p.found);
        EXPECT_EQ(p.location, loc(pos));
        EXPECT_EQ(p.moves, moves);
        EXPECT_EQ(p.turns, turns);
        EXPECT_EQ(p.marks, marks);
        // The letter string is indexed by absolute direction, in the order of dir_vec. Facing N
        // with U overhead, the six letters read N, S, W, E, U, D.
        for (int r = 0; r < 6; r++)
            EXPECT_EQ(p.letters[r], std::string(1, "NSWEUD"[o.rel(r)])) << "relative " << r;
    }

    /* Pointer positions in the frame for each move type (centre, edges,
     * corners), turned into pixels of the area. */
    void click(int type)
    {
        // Places in a frame 450 pixels high, indexed by move type. Types 1, 8 and 9 have no place
        // and hold -1, so they must not be passed to click().
        static const int fx[10] = {225, -1, 50, 400, 225, 225, 400, 50, -1, -1};
        static const int fy[10] = {225, -1, 225, 225, 50, 400, 50, 50, -1, -1};
        int ts = midend_tilesize(tm.me);
        // Large areas use whole-number scales and small ones are shrunk. Tile size 480 gives scale
        // 1 and leaves 225 alone, while tile size 240 turns 225 into 225 * 240 / 450 = 120.
        int px = ts >= 450 ? fx[type] * (ts / 450) : fx[type] * ts / 450;
        int py = ts >= 450 ? fy[type] * (ts / 450) : fy[type] * ts / 450;
        // Clearing first means that a later check_panel sees the redraw caused by this action, and
        // fails if there was none.
        tm.rec.clear();
        midend_process_key(tm.me, px, py, MOUSE_PRESS_LEFT);
        // The release is sent as real input would send it. It adds no move of its own, so the
        // model is moved just once.
        midend_process_key(tm.me, px, py, MOUSE_RELEASE_LEFT);
        model_move(type);
    }
    void key(int button, int type)
    {
        tm.rec.clear();
        midend_process_key(tm.me, 0, 0, button);
        model_move(type);
    }

    /* Turns to face absolute direction d using the given primitive, then
     * steps; by mouse or by cursor keys. */
    void go(int d, bool mouse)
    {
        auto act = [&](int type) {
            // Indexed by move type. Only the types used below, 0 and 2 to 5, have a key; the zeros
            // fill the gaps.
            static const int keys[10] = {CURSOR_SELECT, 0, CURSOR_LEFT, CURSOR_RIGHT,
                                         CURSOR_UP, CURSOR_DOWN, 0, 0, 0, 0};
            if (mouse)
                click(type);
            else
                key(keys[type], type);
            check_panel();
        };
        // Turning right round is done with two left turns, as neither the pointer places nor the
        // cursor keys here offer the turn about.
        if (o.rel(REL_BACK) == d) {
            act(2);
            act(2);
        } else if (o.rel(REL_LEFT) == d) {
            act(2);
        } else if (o.rel(REL_RIGHT) == d) {
            act(3);
        } else if (o.rel(REL_UP) == d) {
            act(4);
        } else if (o.rel(REL_DOWN) == d) {
            act(5);
        }
        ASSERT_EQ(vec_dir(o.f), d);
        act(0);
    }

    /* A shortest way to the target (or another cell) in the model. */
    std::vector<int> route() const { return route_to(md.idx(md.target)); }
    std::vector<int> route_to(int goal) const
    {
        // Distances are measured from the goal, so each step goes to a neighbour exactly one
        // nearer; such a neighbour exists for any reachable cell. Where several qualify, the
        // lowest direction number wins. The list is empty at the goal, and also when the goal
        // cannot be reached.
        std::vector<int> dist = md.distances(goal);
        std::vector<int> dirs;
        int cur = here();
        while (dist[(size_t)cur] > 0) {
            for (int d = 0; d < 6; d++) {
                int j = md.nb(cur, d);
                if (!md.wall(cur, d) && j >= 0 && dist[(size_t)j] == dist[(size_t)cur] - 1) {
                    dirs.push_back(d);
                    cur = j;
                    break;
                }
            }
        }
        return dirs;
    }
    // A single tick of two seconds runs past the end of the target animation, so the game is at
    // rest for the next action.
    void finish_anim() { midend_timer(tm.me, 2.0F); }
};

std::string generated(const std::string &params, const std::string &seed)
{
    return generate_id(dw(), params, seed);
}

} // namespace

/* ---------------------------------------------------------------------- */
/* The maze model.                                                        */

TEST(DepthwalkMaze, RotationTableAgreesWithVectors)
{
    std::vector<int> all = all_orientations();
    ASSERT_EQ(all.size(), 24u);
    for (int ob : all) {
        EXPECT_TRUE(maze_orient_valid(ob));
        Orient o = Orient::of(ob);
        for (int type = 1; type <= 7; type++)
            EXPECT_EQ(maze_rotate(ob, type), o.moved(type).byte()) << std::hex << ob << " " << type;
        for (int r = 0; r < 6; r++)
            EXPECT_EQ(maze_relative_dir(ob, r), o.rel(r));
        /* Four quarter turns of any kind come back. */
        for (int type : {2, 3, 4, 5, 6, 7}) {
            int x = ob;
            for (int i = 0; i < 4; i++)
                x = maze_rotate(x, type);
            EXPECT_EQ(x, ob);
        }
    }
    // Refused are pairs on one axis, whether equal (0x00, 0x11) or opposite (0x01, 0x45), halves
    // of 6 or more (0x60, 0x06), and values outside a byte.
    for (int bad : {0x00, 0x01, 0x11, 0x45, 0x60, 0x06, -1, 0x100})
        EXPECT_FALSE(maze_orient_valid(bad)) << bad;
    // Types 0 and 8 are steps and no rotations, so they are refused rather than handing back the
    // same orientation.
    EXPECT_EQ(maze_rotate(0x04, 0), -1);
    EXPECT_EQ(maze_rotate(0x04, 8), -1);
}

TEST(DepthwalkMaze, SizesAllowed)
{
    struct {
        int a, b, c;
        bool ok;
    } cases[] = {
        {3, 2, 1, true},   {2, 3, 1, true},   {20, 20, 20, true}, {3, 3, 3, true},
        {1, 1, 5, false},  {2, 2, 2, false},  {2, 2, 3, true},    {21, 5, 5, false},
        {0, 5, 5, false},  {5, 5, 0, false},  {1, 3, 3, true},    {2, 2, 1, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(maze_size_allowed(c.a, c.b, c.c), c.ok) << c.a << "x" << c.b << "x" << c.c;
        // maze_new has to agree with maze_size_allowed: it gives null for exactly those sizes that
        // the other refuses.
        maze *m = maze_new(c.a, c.b, c.c, 0, 0, 5);
        EXPECT_EQ(m != nullptr, c.ok);
        if (m) {
            check_maze(model_of(m), 0, false);
            maze_free(m);
        }
    }
}

TEST(DepthwalkMaze, OddShapesAndAllTargetKindsKeepTheRules)
{
    // With four target kinds, loops on and off and five seeds, the eight shapes make 320 mazes,
    // from the smallest size to the largest. The seeds 0 and -77 lie outside the range that the
    // game's own descriptions use.
    const int shapes[][3] = {{3, 2, 1}, {2, 3, 1}, {1, 5, 5}, {20, 1, 3}, {4, 7, 2},
                             {20, 20, 20}, {3, 3, 3}, {6, 6, 6}};
    for (const auto &s : shapes)
        for (int kind = 0; kind < 4; kind++)
            for (int loops = 0; loops < 2; loops++)
                for (long seed : {1L, 2L, 0L, 123456789L, -77L}) {
                    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + "x" +
                                 std::to_string(s[2]) + " kind " + std::to_string(kind) +
                                 " loops " + std::to_string(loops) + " seed " +
                                 std::to_string(seed));
                    maze *m = maze_new(s[0], s[1], s[2], kind, loops, seed);
                    ASSERT_NE(m, nullptr);
                    check_maze(model_of(m), kind, loops != 0);
                    maze_free(m);
                }
}

TEST(DepthwalkMaze, ThreeCubedCornerTargetIsADeadEndBesideItsApproach)
{
    for (long seed = 1; seed <= 30; seed++) {
        maze *m = maze_new(3, 3, 3, 0, 0, seed);
        Model md = model_of(m);
        maze_free(m);
        // Both ends of an axis of three cells are 0 and 2, so a corner target can never have a 1
        // in its place.
        for (int v : md.target)
            EXPECT_TRUE(v == 0 || v == 2);
        int t = md.idx(md.target), ap = md.idx(md.approach);
        int d = 0;
        // Finds the target's opening. It relies on there being one, and as the target is a dead
        // end the cell behind it must be the approach.
        while (md.wall(t, d))
            d++;
        EXPECT_EQ(md.nb(t, d), ap);
        /* The route turns at the approach cell, unless it ended there. */
        if (md.openings(ap) == 2) {
            // At the approach cell, d ^ 1 leads back to the target. The other opening must not be
            // d, or the route would run straight through.
            for (int e = 0; e < 6; e++)
                if (!md.wall(ap, e) && e != (d ^ 1)) {
                    EXPECT_NE(e, d);
                }
        }
    }
}

TEST(DepthwalkMaze, SameSeedSameMazeAndSeedsDiffer)
{
    std::set<std::string> seen;
    // The last seed is the largest that generation hands out, as the preset sweep checks. Five
    // different texts in the set mean that no two seeds gave the same maze.
    for (long seed : {1L, 2L, 3L, 99999L, 268435454L}) {
        maze *a = maze_new(7, 5, 4, 3, 1, seed), *b = maze_new(7, 5, 4, 3, 1, seed);
        std::string ta = save_text(a);
        EXPECT_EQ(ta, save_text(b));
        seen.insert(ta);
        maze_free(a);
        maze_free(b);
    }
    EXPECT_EQ(seen.size(), 5u);
    /* Through the game: the same parameters and seed give the same ID. */
    EXPECT_EQ(generated("5x5x5", "abc"), generated("5x5x5", "abc"));
    EXPECT_NE(generated("5x5x5", "abc"), generated("5x5x5", "abd"));
}

TEST(DepthwalkMaze, LoopsOpenOnlyWallsAwayFromTargetApproachAndStart)
{
    for (long seed = 1; seed <= 20; seed++) {
        // One seed is built with and without loops, so every difference in the walls comes from
        // the loops.
        maze *plain = maze_new(10, 10, 10, 3, 0, seed), *looped = maze_new(10, 10, 10, 3, 1, seed);
        Model p = model_of(plain), l = model_of(looped);
        maze_free(plain);
        maze_free(looped);
        /* Everything before the loops is the same maze. */
        ASSERT_EQ(std::memcmp(p.start, l.start, sizeof(p.start)), 0);
        ASSERT_EQ(std::memcmp(p.target, l.target, sizeof(p.target)), 0);
        // These three cells keep their walls even with loops, so the target and the start stay
        // dead ends and the approach cell gets no extra way in.
        const std::set<int> keep = {p.idx(p.target), p.idx(p.approach), p.idx(p.start)};
        int opened = 0;
        for (int i = 0; i < p.n(); i++) {
            for (int d = 0; d < 6; d++) {
                if (p.wall(i, d) && !l.wall(i, d)) {
                    int j = p.nb(i, d);
                    EXPECT_FALSE(keep.count(i) || keep.count(j)) << "opening at " << i;
                    EXPECT_FALSE(p.solid(i) || p.solid(j));
                    opened++;
                }
                // Loops only take walls away; one that was open in the plain maze must still be
                // open.
                if (!p.wall(i, d)) {
                    EXPECT_FALSE(l.wall(i, d));
                }
            }
        }
        // Each new opening was met from both of its cells.
        opened /= 2;
        /* 66 openings are made; some fall on walls that were already open. */
        EXPECT_LE(opened, 66);
        EXPECT_GE(opened, 20);
        check_maze(l, 3, true);
    }
}

TEST(DepthwalkMaze, FlatMazeBlocksEveryStepUpOrDown)
{
    // With a height of 1, the walls above and below every cell are outer walls.
    maze *m = maze_new(20, 20, 1, 0, 0, 42);
    Model md = model_of(m);
    for (int i = 0; i < md.n(); i++) {
        EXPECT_TRUE(md.wall(i, 4));
        EXPECT_TRUE(md.wall(i, 5));
    }
    /* Pitching changes the view; a step up is blocked. */
    maze_sight before, after;
    ASSERT_EQ(maze_view(m, &before), 0);
    ASSERT_EQ(maze_move(m, MAZE_PITCH_UP), 0);
    ASSERT_EQ(maze_view(m, &after), 0);
    EXPECT_EQ(after.dirs[REL_FORWARD], 4);
    EXPECT_NE(before.dirs[REL_FORWARD], after.dirs[REL_FORWARD]);
    // The view now faces the wall overhead, so just the cell the player stands in is in sight.
    EXPECT_EQ(after.ncells, 1);
    EXPECT_EQ(maze_move(m, MAZE_STEP), -1);
    EXPECT_EQ(maze_move(m, MAZE_STEP_BACK), -1);
    maze_pos mp;
    maze_getpos(m, &mp);
    // Blocked steps return -1 and leave the counter alone, while the pitch before them counted as
    // one turn.
    EXPECT_EQ(mp.moves, 0);
    EXPECT_EQ(mp.turns, 1);
    maze_free(m);
}

TEST(DepthwalkMaze, MovesCountersMarksAndPositions)
{
    maze *m = maze_new(5, 5, 5, 0, 0, 7);
    Model md = model_of(m);
    maze_pos mp;
    /* The start is a dead end facing its opening: back is blocked, forward
     * is open. */
    EXPECT_EQ(maze_move(m, MAZE_STEP_BACK), -1);
    // Valid types run from 0 to 9, so these are the first values beyond either end.
    EXPECT_EQ(maze_move(m, 10), -1);
    EXPECT_EQ(maze_move(m, -1), -1);
    maze_getpos(m, &mp);
    EXPECT_EQ(mp.moves, 0);
    ASSERT_EQ(maze_move(m, MAZE_STEP), 0);
    maze_getpos(m, &mp);
    EXPECT_EQ(mp.moves, 1);
    ASSERT_EQ(maze_move(m, MAZE_STEP_BACK), 0);
    maze_getpos(m, &mp);
    // A step back counts like a step forward: the counter tells the steps made and not the
    // distance from the start.
    EXPECT_EQ(mp.moves, 2);
    EXPECT_EQ(mp.a, md.start[0]);
    /* Rolls are free; other rotations count. */
    ASSERT_EQ(maze_move(m, MAZE_ROLL), 0);
    ASSERT_EQ(maze_move(m, MAZE_ROLL_BACK), 0);
    maze_getpos(m, &mp);
    EXPECT_EQ(mp.turns, 0);
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(maze_move(m, MAZE_TURN_LEFT), 0);
    maze_getpos(m, &mp);
    EXPECT_EQ(mp.turns, 4);
    EXPECT_EQ(mp.orient, md.start_orient);
    /* Marks. */
    ASSERT_EQ(maze_move(m, MAZE_MARK), 0);
    maze_getpos(m, &mp);
    // A marked cell is reported as -1, the same value that maze_setpos takes below to ask for a
    // mark.
    EXPECT_EQ(mp.marked, -1);
    EXPECT_EQ(m->marks, 1);
    ASSERT_EQ(maze_move(m, MAZE_MARK), 0);
    EXPECT_EQ(m->marks, 0);

    /* maze_setpos: refuses places outside or in solid rock, syncs marks,
     * and does nothing when everything already agrees. */
    EXPECT_EQ(maze_setpos(m, -1, 0, 0, 0x04, 0, 0, 0), -1);
    EXPECT_EQ(maze_setpos(m, 5, 0, 0, 0x04, 0, 0, 0), -1);
    for (int i = 0; i < md.n(); i++) {
        if (md.solid(i)) {
            // Undoes the cell numbering for sizes of 5: cell 38 gives 38 / 25 = 1, (38 / 5) % 5 =
            // 2 and 38 % 5 = 3.
            EXPECT_EQ(maze_setpos(m, i / 25, (i / 5) % 5, i % 5, 0x04, 0, 0, 0), -1);
            break;
        }
    }
    int t = md.idx(md.target);
    // After the place and the orientation come the wanted mark, the move count and the turn count.
    // The mark is set here because the cell has none yet, which raises the total to 1.
    ASSERT_EQ(maze_setpos(m, md.target[0], md.target[1], md.target[2], 0x04, -1, 9, 3), 0);
    maze_getpos(m, &mp);
    EXPECT_EQ(mp.status, 1);
    EXPECT_EQ(mp.marked, -1);
    EXPECT_EQ(mp.moves, 9);
    EXPECT_EQ(mp.turns, 3);
    EXPECT_EQ(m->marks, 1);
    EXPECT_TRUE(model_of(m).cells[(size_t)t] & 0x200);
    /* An invalid orientation keeps the old one; a don't-care mark leaves it. */
    ASSERT_EQ(maze_setpos(m, md.approach[0], md.approach[1], md.approach[2], 0x77, 1000, -1, 4), 0);
    maze_getpos(m, &mp);
    EXPECT_EQ(mp.orient, 0x04);
    EXPECT_EQ(mp.moves, 9);
    EXPECT_EQ(m->marks, 1);
    /* Facing the target from the approach cell. */
    Model now = model_of(m);
    int ap = now.idx(now.approach);
    // The approach cell is next to the target, so its stored way is the direction in which the
    // target lies.
    int way = now.way(ap);
    for (int ob : all_orientations()) {
        if ((ob >> 4) == way) {
            ASSERT_EQ(maze_setpos(m, md.approach[0], md.approach[1], md.approach[2], ob, 0, -1, 4), 0);
            maze_getpos(m, &mp);
            // Status 1 above meant standing in the target; 2 means standing at the approach cell
            // and facing the target. Any up direction will do, so the first one that fits is used.
            EXPECT_EQ(mp.status, 2);
            break;
        }
    }
    /* The view refuses an impossible orientation. */
    maze_sight v;
    // Written straight into the struct, because maze_setpos keeps the old orientation when it is
    // given an invalid one.
    m->orient = 0x11;
    EXPECT_EQ(maze_view(m, &v), -1);
    maze_free(m);
}

TEST(DepthwalkMaze, ViewSeesAlongTheCorridorAndPointsAtTheTarget)
{
    maze *m = maze_new(8, 8, 1, 0, 0, 3);
    Model md = model_of(m);
    maze_sight v;
    ASSERT_EQ(maze_view(m, &v), 0);
    Orient o = Orient::of(md.orient);
    int cur = md.idx(md.start);
    // The start faces its opening, so at least one cell beyond it is in sight.
    ASSERT_GE(v.ncells, 2);
    // Walks the model along the line of sight together with the view. The walls are stored
    // relative to the viewer, so they have to be turned into absolute directions before comparing.
    for (int i = 0; i < v.ncells; i++) {
        for (int r = 0; r < 6; r++)
            EXPECT_EQ(v.cells[i].wall[r], md.wall(cur, o.rel(r)));
        EXPECT_EQ(v.cells[i].way, md.way(cur));
        if (v.cells[i].way >= 0) {
            EXPECT_EQ(o.rel(v.cells[i].way_rel), v.cells[i].way);
        }
        if (i + 1 < v.ncells)
            cur = md.nb(cur, vec_dir(o.f));
    }
    // The line of sight ends for one of two reasons: a wall ahead of the last cell, or the limit
    // on the number of cells.
    EXPECT_TRUE(md.wall(cur, vec_dir(o.f)) || v.ncells == MAZE_VIEW_CELLS);
    /* Distance and compass. */
    int da = md.target[0] - md.start[0], db = md.target[1] - md.start[1];
    EXPECT_NEAR(v.distance, std::sqrt((double)(da * da + db * db)), 1e-9);
    std::string want;
    // An axis gets a letter only when the target is further off along it than half the distance,
    // rounded down. Offsets of 5 and 2 give a distance of 5.39 and h = 2, so 5 earns an N, but 2
    // is not more than 2 and adds nothing.
    int h = (int)v.distance / 2;
    if (md.target[0] < md.start[0] - h)
        want += 'S';
    else if (md.target[0] > md.start[0] + h)
        want += 'N';
    if (md.target[1] < md.start[1] - h)
        want += 'E';
    else if (md.target[1] > md.start[1] + h)
        want += 'W';
    EXPECT_EQ(std::string(v.compass), want);
    maze_free(m);
}

TEST(DepthwalkMaze, TextFormRoundTripsAndBadFilesAreRefused)
{
    maze *m = maze_new(4, 5, 3, 2, 1, 99);
    ASSERT_EQ(maze_move(m, MAZE_STEP), 0);
    ASSERT_EQ(maze_move(m, MAZE_MARK), 0);
    std::string text = save_text(m);
    EXPECT_EQ(text.rfind("<<-DEPTHWALK Version 1 Save File->>\n", 0), 0u);
    maze *back = load_text(text);
    ASSERT_NE(back, nullptr);
    // Comparing the text again covers all the fields at once; the accessors below then confirm a
    // few of them as the game sees them.
    EXPECT_EQ(save_text(back), text);
    maze_pos a, b;
    maze_getpos(m, &a);
    maze_getpos(back, &b);
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.marked, b.marked);
    EXPECT_EQ(a.moves, b.moves);
    maze_free(back);

    // Replaces one line, counted from 1, and keeps its newline, so that the lines after it still
    // stand where the loader expects them.
    auto line_replaced = [&](int line, const std::string &with) {
        std::string s = text;
        size_t p = 0;
        for (int i = 1; i < line; i++)
            p = s.find('\n', p) + 1;
        size_t e = s.find('\n', p);
        return s.substr(0, p) + with + s.substr(e);
    };
    const std::vector<std::string> bad = {
        "",
        text.substr(0, text.size() / 2),
        line_replaced(1, "<<-DEPTHWALK Version 2 Save File->>"),
        line_replaced(2, "9 0 0 4"),          /* position outside */
        line_replaced(2, "0 0 0 17"),         /* bad orientation */
        line_replaced(3, "0 0 -1"),
        line_replaced(6, "0 0 0 0"),
        line_replaced(7, "-1 0 0 5 0"),       /* negative counter */
        line_replaced(7, "0 0 0 -5 0"),
        line_replaced(8, "1 1 5"),            /* two sizes of 1 */
        line_replaced(8, "2 2 2"),
        line_replaced(8, "21 5 3"),
        line_replaced(9, "32768"),            /* cell word too big */
        line_replaced(9, "64"),               /* corner cell without its outer walls */
        line_replaced(9, std::string(120, '1')),
        line_replaced(9, "63 junk"),
        text.substr(0, text.rfind("<<-")) + "<<-DEPTHWALK EOF->>\n",
        text.substr(0, text.rfind("<<-")),
    };
    for (size_t i = 0; i < bad.size(); i++) {
        maze *x = load_text(bad[i]);
        EXPECT_EQ(x, nullptr) << "case " << i;
        maze_free(x);
    }
    maze_free(m);
}

TEST(DepthwalkMaze, AsciiDumpShowsLevelsAndRock)
{
    maze *m = maze_new(3, 4, 2, 0, 0, 5);
    FILE *fp = std::tmpfile();
    maze_ascii(m, fp);
    std::rewind(fp);
    std::string s;
    int ch;
    while ((ch = std::fgetc(fp)) != EOF)
        s += (char)ch;
    std::fclose(fp);
    EXPECT_EQ(s.rfind("Dims: 3, 4, 2\n\nTarget: ", 0), 0u);
    EXPECT_NE(s.find("Start: "), std::string::npos);
    // The levels are printed from the top down, so the higher number comes first.
    EXPECT_LT(s.find("Level: 1"), s.find("Level: 0"));
    EXPECT_NE(s.find("+----"), std::string::npos);
    maze_free(m);
}

/* ---------------------------------------------------------------------- */
/* Generation through the game.                                           */

TEST(DepthwalkGenerate, EveryPresetGeneratesValidatesAndFollowsTheGuide)
{
    std::vector<std::string> presets = preset_params(dw());
    ASSERT_EQ(presets.size(), 7u);
    for (const std::string &params : presets) {
        // The 10x10x10 mazes are the largest of the presets and get fewer seeds in the ordinary
        // run.
        int nseeds = long_tests_wanted() ? 500 : params.rfind("10x10x10", 0) == 0 ? 50 : 120;
        for (int s = 0; s < nseeds; s++) {
            std::string id = generated(params, "sweep-" + std::to_string(s));
            SCOPED_TRACE(id);
            ASSERT_FALSE(id.empty());
            std::string desc = desc_of(id);
            game_params *p = dw()->default_params();
            dw()->decode_params(p, params.c_str());
            // Generated descriptions go through the same validation and loading as ones typed in,
            // before their maze is examined.
            EXPECT_EQ(dw()->validate_params(p, true), nullptr);
            EXPECT_EQ(dw()->validate_desc(p, desc.c_str()), nullptr);
            game_state *st = dw()->new_game(nullptr, p, desc.c_str());
            ASSERT_NE(st, nullptr);
            dw()->free_game(st);
            dw()->free_params(p);

            DescInfo d = parse_desc(desc);
            // Seeds lie between 1 and 268435454, so a description never carries 0, the value that
            // stands in an encoding without a seed.
            EXPECT_GT(d.seed, 0);
            EXPECT_LT(d.seed, 268435455);
            maze *m = maze_of_desc(d);
            ASSERT_NE(m, nullptr);
            check_maze(model_of(m), d.target, d.loops != 0);
            maze_free(m);
        }
    }
}

TEST(DepthwalkGenerate, CommandLineSolveOnlyTurnsTheGuideOn)
{
    for (const std::string &params : preset_params(dw())) {
        std::string id = generated(params, "cli");
        RunResult r = run_cli({"solve", "depthwalk", id});
        ASSERT_EQ(r.status, 0) << r.err;
        // The solution is not a list of steps but the single move that turns the guide on.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "=");
        /* The guide it turns on is the stored way: from the start it
         * leads to the target. */
        maze *m = maze_of_desc(parse_desc(desc_of(id)));
        Model md = model_of(m);
        maze_free(m);
        int cur = md.idx(md.start), steps = 0;
        // The count of cells bounds the walk, so ways that run in a circle fail the test rather
        // than hang it.
        while (cur != md.idx(md.target) && steps++ < md.n())
            cur = md.nb(cur, md.way(cur));
        EXPECT_EQ(cur, md.idx(md.target)) << id;
    }
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

TEST(DepthwalkPlay, MouseWalkReachesTheTargetAnimatesAndUndoes)
{
    /* A small area, so pointer positions go through the shrunken frame. */
    std::string id = generated("5x5x5cl", "mouse");
    Walk w(id, 320, 240);
    SCOPED_TRACE(id);
    w.tm.rec.clear();
    midend_force_redraw(w.tm.me);
    w.check_panel();
    int before = headless_completions;
    std::vector<int> route = w.route();
    ASSERT_FALSE(route.empty());
    for (size_t i = 0; i < route.size(); i++) {
        EXPECT_FALSE(w.at_target());
        w.go(route[i], true);
        // The animation after the last step is left running, because the checks below look at it
        // while it is under way.
        if (i + 1 < route.size())
            w.finish_anim();
    }
    ASSERT_TRUE(w.at_target());
    EXPECT_TRUE(midend_is_animating(w.tm.me));
    EXPECT_FALSE(midend_is_flashing(w.tm.me));
    EXPECT_TRUE(read_panel(w.tm.rec).disc);
    // Reaching the target is reported once; the steps on the way there must not count as
    // completions.
    EXPECT_EQ(headless_completions, before + 1);
    w.finish_anim();
    EXPECT_FALSE(midend_is_animating(w.tm.me));

    /* Undo the last step, then redo it. */
    int pos = midend_statepos(w.tm.me);
    w.tm.rec.clear();
    midend_process_key(w.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(w.tm.me), pos - 1);
    Panel p = read_panel(w.tm.rec);
    EXPECT_NE(p.location, loc(w.md.target));
    // The counters belong to the position and go back with it, unlike the guide, which undo leaves
    // alone.
    EXPECT_EQ(p.moves, w.moves - 1);
    w.finish_anim();
    w.tm.rec.clear();
    midend_process_key(w.tm.me, 0, 0, 'r');
    EXPECT_EQ(midend_statepos(w.tm.me), pos);
    // Neither undo nor redo was applied to the model, so after the pair it agrees with the game
    // again.
    w.check_panel();
    EXPECT_TRUE(midend_is_animating(w.tm.me));
}

TEST(DepthwalkPlay, CursorWalkReachesTheTarget)
{
    for (const char *params : {"3x3x3cl", "8x8x1cl", "4x4x4al"}) {
        std::string id = generated(params, "cursor");
        SCOPED_TRACE(id);
        Walk w(id, 640, 480);
        std::vector<int> route = w.route();
        for (int d : route) {
            w.go(d, false);
            w.finish_anim();
        }
        EXPECT_TRUE(w.at_target());
        // The ticks that end an animation may have drawn only a part of the screen, so a full
        // redraw is asked for before the panel is read.
        w.tm.rec.clear();
        midend_force_redraw(w.tm.me);
        w.check_panel();
        EXPECT_TRUE(read_panel(w.tm.rec).disc);
    }
}

TEST(DepthwalkPlay, KeysCountersMarksAndBlockedSteps)
{
    std::string id = generated("6x6x6cl", "keys");
    Walk w(id, 640, 480);
    /* Every key of the table, with and without modifier bits. */
    const struct {
        int key, type;
    } keys[] = {
        {'4', 2}, {'6', 3}, {'8', 4}, {'2', 5}, {'1', 6}, {'9', 6}, {'c', 6}, {'C', 6},
        {'3', 7}, {'7', 7}, {'a', 7}, {'A', 7}, {'*', 1}, {'t', 1}, {'T', 1},
        {CURSOR_LEFT | KEYMOD_KEYPAD, 2}, {CURSOR_RIGHT | KEYMOD_FIRST, 3},
        {'0', 9}, {'m', 9}, {'M', 9}, {MOUSE_PRESS_RIGHT, 9}, {CURSOR_SELECT2, 9},
        /* The mid-end hands the space bar on as CURSOR_SELECT2. */
        {' ', 9}, {'+', 0}, {'5', 0}, {'-', 8}, {'b', 8}, {'B', 8},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        int n = midend_nstates(w.tm.me);
        w.key(k.key, k.type);
        /* Every move adds a position, a blocked step too. */
        EXPECT_EQ(midend_nstates(w.tm.me), n + 1);
        w.check_panel();
        w.finish_anim();
    }
    /* Keys that mean nothing add nothing. */
    int n = midend_nstates(w.tm.me);
    // A release or a drag without a press counts as nothing here, just like the unused letters and
    // the middle button.
    for (int k : {(int)'z', (int)'x', (int)'/', (int)MOUSE_PRESS_MIDDLE, (int)MOUSE_DRAG_LEFT, (int)MOUSE_RELEASE_LEFT})
        midend_process_key(w.tm.me, 225, 225, k);
    midend_process_key(w.tm.me, 500, 225, MOUSE_PRESS_LEFT); /* on the panel */
    midend_process_key(w.tm.me, -5, 225, MOUSE_PRESS_LEFT);
    // The largest possible coordinates must be turned away without overflowing when they are
    // scaled to the frame.
    midend_process_key(w.tm.me, 2147483647, 2147483647, MOUSE_PRESS_LEFT);
    EXPECT_EQ(midend_nstates(w.tm.me), n);

    /* Undoing a mark takes it away again; redo brings it back. */
    int before = (int)w.marks;
    w.key('m', 9);
    w.check_panel();
    // Sent straight to the mid-end, so the model still counts the mark and the panel is compared
    // with the earlier number instead.
    midend_process_key(w.tm.me, 0, 0, 'u');
    Panel p = read_panel(w.tm.rec);
    EXPECT_EQ(p.marks, before);
    midend_process_key(w.tm.me, 0, 0, 'r');
    p = read_panel(w.tm.rec);
    EXPECT_EQ(p.marks, before + 1);
}

TEST(DepthwalkPlay, SolveTogglesTheGuideWhichLightsTheWayAndIsNotUndone)
{
    std::string id = generated("5x5x5cl", "guide");
    Walk w(id, 640, 480);
    w.tm.rec.clear();
    midend_force_redraw(w.tm.me);
    EXPECT_EQ(read_panel(w.tm.rec).lit, -1);

    w.tm.rec.clear();
    ASSERT_EQ(midend_solve(w.tm.me), nullptr);
    EXPECT_STREQ(midend_move_at(w.tm.me, midend_statepos(w.tm.me) - 1), "=");
    w.check_panel(); /* nothing else changed */

    /* Follow the yellow box only: turn towards it, step when it is ahead. */
    int guard = 0, bars_seen = 0;
    while (!w.at_target() && guard++ < 400) {
        Panel p = read_panel(w.tm.rec);
        ASSERT_GE(p.lit, 0);
        EXPECT_EQ(p.lit == REL_FORWARD, p.guide_ahead);
        /* Only the target itself is a yellow disc: the mark for straight
         * ahead must not pass for one down an empty corridor. */
        EXPECT_EQ(p.yellow_circles, p.disc ? 1 : 0);
        EXPECT_EQ(p.view_bars, w.expected_bars());
        bars_seen += p.view_bars;
        static const int act[6] = {0, 2, 2, 3, 4, 5};
        static const int key[6] = {CURSOR_SELECT, CURSOR_LEFT, CURSOR_LEFT, CURSOR_RIGHT,
                                   CURSOR_UP, CURSOR_DOWN};
        w.key(key[p.lit], act[p.lit]);
        w.check_panel();
        w.finish_anim();
        if (p.lit == REL_FORWARD) {
            ASSERT_EQ(midend_move_at(w.tm.me, midend_statepos(w.tm.me) - 1), std::string("A"));
        }
    }
    EXPECT_TRUE(w.at_target());
    EXPECT_GT(bars_seen, 0);
    EXPECT_EQ(read_panel(w.tm.rec).lit, -1) << "no way to show at the target";

    /* Undo back to the start: the guide stays on. */
    while (midend_statepos(w.tm.me) > 1)
        midend_process_key(w.tm.me, 0, 0, 'u');
    w.tm.rec.clear();
    midend_force_redraw(w.tm.me);
    Panel p = read_panel(w.tm.rec);
    EXPECT_EQ(p.location, loc(w.md.start));
    EXPECT_GE(p.lit, 0);
    /* Solving again turns it off. */
    ASSERT_EQ(midend_solve(w.tm.me), nullptr);
    EXPECT_EQ(read_panel(w.tm.rec).lit, -1);
}

TEST(DepthwalkPlay, SaveAndLoadKeepThePlaceAndTheHistory)
{
    std::string id = generated("4x4x4cl", "save");
    Walk w(id, 640, 480);
    std::vector<int> route = w.route();
    w.go(route[0], false);
    w.key('m', 9);
    std::string data = serialise(w.tm.me);

    TestMidend other(dw());
    ASSERT_EQ(deserialise(other.me, data), nullptr);
    int aw = 640, ah = 480;
    // The loaded game has not been sized yet, and it needs a size before it can be drawn.
    midend_size(other.me, &aw, &ah, false);
    other.rec.clear();
    midend_force_redraw(other.me);
    Panel p = read_panel(other.rec);
    EXPECT_EQ(p.location, loc(w.pos));
    EXPECT_EQ(p.moves, w.moves);
    EXPECT_EQ(p.marks, 1);
    EXPECT_EQ(midend_nstates(other.me), midend_nstates(w.tm.me));
    // The history came along with the save, so the mark made before saving can still be undone.
    midend_process_key(other.me, 0, 0, 'u');
    EXPECT_EQ(read_panel(other.rec).marks, 0);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(DepthwalkDraw, FramesStayInsideTheAreaOnTheDoubledScreen)
{
    EXPECT_TRUE(dw()->flags & REQUIRE_LARGE_SCREEN);
    EXPECT_FALSE(dw()->wants_statusbar);
    EXPECT_EQ(dw()->preferred_tilesize, 450);
    int x, y;
    dw()->game_compute_size(nullptr, 450, &x, &y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 450);

    std::string id = generated("3x3x3cw", "draw");
    /* The front end sizes the game to the whole doubled screen: tile size
     * 480, drawn at scale 1 in the top-left 600 x 450. */
    TestMidend tm(dw());
    tm.start(id, 640, 480);
    int aw = 640, ah = 480;
    midend_size(tm.me, &aw, &ah, true);
    EXPECT_EQ(aw, 640);
    EXPECT_EQ(ah, 480);
    tm.rec.clear();
    midend_force_redraw(tm.me);
    check_frames(tm.rec, 600, 450);
    int x0, y0, x1, y1;
    ASSERT_TRUE(tm.rec.drawn_bounds(x0, y0, x1, y1));
    EXPECT_EQ(x1, 600);
    EXPECT_EQ(y1, 450);
    // The walls of the view are drawn as polygons, so a handful of them shows that there is more
    // than the panel.
    EXPECT_GT(tm.rec.count("polygon"), 4);

    /* The smaller areas of previews and tests: shrunk to fit. */
    for (int box : {150, 240, 320}) {
        TestMidend small(dw());
        small.start(id, box * 4 / 3, box);
        check_frames(small.rec, small.area_w, small.area_h);
        EXPECT_EQ(small.area_h, box);
    }
}

TEST(DepthwalkDraw, TargetAnimationBlinksTheDiscOnlyAndThereIsNoFlash)
{
    std::string id = generated("3x3x3cl", "anim");
    Walk w(id, 640, 480);
    std::vector<int> route = w.route();
    ASSERT_GE(route.size(), 2u);
    // Stops one step short, in the approach cell, so the step into the target can be examined
    // alone.
    for (size_t i = 0; i + 1 < route.size(); i++) {
        w.go(route[i], false);
        w.finish_anim();
    }
    /* Turn to face the target from the approach cell: that animates too. */
    int d = route.back();
    if (vec_dir(w.o.f) != d) {
        w.go(d, false); /* turns, steps: reaches the target */
    } else {
        w.key(CURSOR_SELECT, 0);
    }
    ASSERT_TRUE(w.at_target());
    ASSERT_TRUE(midend_is_animating(w.tm.me));
    check_frames(w.tm.rec, 600, 450);

    std::vector<int> fills;
    for (int f = 0; f < 4; f++) {
        w.tm.rec.clear();
        midend_timer(w.tm.me, 0.1F);
        check_frames(w.tm.rec, 600, 450);
        // A frame of the animation repaints the disc and nothing else: one circle, one update and
        // no text. The panel is not drawn again, so read_panel would find nothing here.
        ASSERT_EQ(w.tm.rec.count("circle"), 1);
        EXPECT_EQ(w.tm.rec.count("update"), 1);
        EXPECT_EQ(w.tm.rec.count("text"), 0);
        DrawCall c = w.tm.rec.of("circle")[0];
        EXPECT_EQ(c.args[0], 225);
        EXPECT_EQ(c.args[1], 225);
        EXPECT_EQ(c.args[2], 225 - 12); /* the target is the cell we stand in */
        fills.push_back(c.args[3]);
    }
    // Both colours, white (1) and yellow (4), must turn up among the four ticks, which shows that
    // the disc blinks.
    EXPECT_NE(std::find(fills.begin(), fills.end(), 1), fills.end());
    EXPECT_NE(std::find(fills.begin(), fills.end(), 4), fills.end());
    midend_timer(w.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_animating(w.tm.me));
    EXPECT_FALSE(midend_is_flashing(w.tm.me));

    /* A turn in the target cell animates again; a step out does not. */
    w.key(CURSOR_LEFT, 2);
    EXPECT_TRUE(midend_is_animating(w.tm.me));
}

TEST(DepthwalkDraw, MarkedCellsAndLongCorridorsDrawInsideTheView)
{
    /* A flat 20 x 20 maze has long straight corridors: walk to a place
     * that sees nine cells or more, mark it and look. */
    for (int s = 0; s < 10; s++) {
        std::string id = generated("20x20x1cl", "far-" + std::to_string(s));
        Walk w(id, 640, 480);
        for (int i = 0; i < w.md.n(); i++) {
            // On a single level the directions up and down are walled off, so only the first four
            // can hold a corridor.
            for (int d = 0; d < 4; d++) {
                int run = 0, j = i;
                while (!w.md.wall(j, d) && run < 12) {
                    j = w.md.nb(j, d);
                    run++;
                }
                // Nine openings in a row mean ten cells in line. The target itself is passed over
                // as a place to stand.
                if (run < 9 || w.md.idx(w.md.target) == i)
                    continue;
                for (int step : w.route_to(i)) {
                    w.go(step, false);
                    w.finish_anim();
                }
                // Left turns go through the four directions square to up, so this ends only while
                // up is vertical and d is level.
                while (vec_dir(w.o.f) != d)
                    w.key(CURSOR_LEFT, 2);
                w.key('m', 9);
                w.check_panel();
                check_frames(w.tm.rec, 600, 450);
                bool haze = false;
                int marked_lines = 0;
                for (const DrawCall &c : w.tm.rec.calls) {
                    // Colour 10 is the grey that fills the far end of a corridor too long to be
                    // shown, and colour 3 the light red used for marked cells.
                    if (c.op == "rect" && c.args[4] == 10)
                        haze = true;
                    if (c.op == "line" && c.args[4] == 3)
                        marked_lines++;
                }
                EXPECT_TRUE(haze);
                EXPECT_GE(marked_lines, 8) << "edges and crosses of the marked cell";
                return;
            }
        }
    }
    // Reached only when none of the ten mazes had a long enough corridor; the test must not pass
    // without having looked at one.
    FAIL() << "no long corridor found";
}

TEST(DepthwalkDraw, PaletteAndRecord)
{
    std::vector<float> c = game_palette(dw());
    // Eleven colours of three parts each. Colour 0, the background, is looked at alone, so the
    // table below starts at colour 1.
    ASSERT_EQ(c.size(), 33u);
    EXPECT_FLOAT_EQ(c[0], 0.75F);
    const float want[][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0.5F, 0.5F}, {1, 1, 0}, {1, 1, 0},
                             {0.7F, 1, 0.7F}, {1, 0.7F, 0.7F}, {0.7F, 0.7F, 1}, {0.7F, 0.7F, 1},
                             {0.7F, 0.7F, 0.7F}};
    for (int i = 1; i < 11; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_FLOAT_EQ(c[i * 3 + j], want[i - 1][j]) << i;
    EXPECT_STREQ(dw()->name, "Depthwalk");
    EXPECT_TRUE(dw()->can_solve);
    EXPECT_FALSE(dw()->can_format_as_text_ever);
    EXPECT_FALSE(dw()->is_timed);
}

/* ---------------------------------------------------------------------- */
/* Parameters, descriptions and hostile input.                            */

namespace {

// Decodes over the default parameters, so what the text leaves out keeps its default. Both the
// encoded string and the parameters belong to the caller and are freed here.
std::string decoded(const char *text, bool full = true)
{
    game_params *p = dw()->default_params();
    dw()->decode_params(p, text);
    char *e = dw()->encode_params(p, full);
    std::string ret = e;
    sfree(e);
    dw()->free_params(p);
    return ret;
}

} // namespace

TEST(DepthwalkParams, DecodeEncodeAndPresets)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"5", "5x5x5cws0"},
        {"8x8", "8x8x1cws0"},
        {"x", "4x4x4cws0"},
        {"", "4x4x4cws0"},
        {"xx7", "4x4x4cws0"},
        {"5xx3", "5x1x3cws0"},
        {"x6", "1x6x1cws0"},
        {"x6x2", "1x6x2cws0"},
        {"3x4x5", "3x4x5cws0"},
        {"3x4x5AFLD77", "3x4x5fld77"},
        {"3x4x5ednw12", "3x4x5ewd12"},
        {"5x5x5als0", "5x5x5als0"},
        {"5x5x5zq?a9", "5x5x5aws9"},
        {"5x5x5als12abc", "5x5x5als12"},
        {"5x5x5c1234567890123", "5x5x5cws567890123"},
        {"123x456x789", "23x56x89cws0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decoded(c.in), c.out) << c.in;
    // The short form drops the seed and writes 0 in its place.
    EXPECT_EQ(decoded("3x4x5fld77", false), "3x4x5fld0");

    const struct {
        const char *name, *enc;
    } presets[] = {
        {"Easy (3x3x3)", "3x3x3cws0"},
        {"Basic (4x4x4)", "4x4x4cws0"},
        {"More Challenging (5x5x5)", "5x5x5cws0"},
        {"Flat (8x8)", "8x8x1cws0"},
        {"Big flat (20x20)", "20x20x1cls0"},
        {"Difficult (5x5x5 no hints)", "5x5x5als0"},
        {"Impossible (10x10x10 with doubles)", "10x10x10and0"},
    };
    std::vector<PresetInfo> listed = game_presets(dw(), false);
    ASSERT_EQ(listed.size(), 7u);
    for (size_t i = 0; i < listed.size(); i++) {
        EXPECT_EQ(listed[i].name, presets[i].name);
        EXPECT_EQ(listed[i].params, presets[i].enc);
    }
    char *name;
    game_params *p;
    EXPECT_FALSE(dw()->game_fetch_preset(7, &name, &p));
    EXPECT_FALSE(dw()->game_fetch_preset(-1, &name, &p));
    p = dw()->default_params();
    char *e = dw()->encode_params(p, true);
    EXPECT_STREQ(e, "4x4x4cws0");
    sfree(e);
    dw()->free_params(p);
}

TEST(DepthwalkParams, ConfigurationRowsRoundTrip)
{
    game_params *p = dw()->default_params();
    dw()->decode_params(p, "7x6x5fld");
    config_item *cfg = dw()->game_configure(p);
    const char *names[] = {"Width", "Length", "Height", "Target location",
                           "Double Routes/Circles", "Display"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(cfg[i].name, names[i]);
    EXPECT_EQ(cfg[6].type, C_END);
    EXPECT_STREQ(cfg[0].sval, "7");
    EXPECT_STREQ(cfg[3].sval, ":Corner:Edge:Face:Anywhere");
    // Choices are stored as the index into the colon-separated list, so Face is 2, as in the
    // target number of a description.
    EXPECT_EQ(cfg[3].ival, 2);
    EXPECT_EQ(cfg[4].ival, 1);
    EXPECT_STREQ(cfg[5].sval, ":Nothing:Coordinates:Direction/Distance");
    EXPECT_EQ(cfg[5].ival, 1);
    game_params *q = dw()->custom_params(cfg);
    char *e = dw()->encode_params(q, true);
    // The form has no row for a seed, so the result carries 0.
    EXPECT_STREQ(e, "7x6x5fld0");
    sfree(e);
    dw()->free_params(q);
    free_cfg(cfg);
    dw()->free_params(p);
}

TEST(DepthwalkParams, ValidationMessages)
{
    const std::vector<ParamMessage> cases = {
        {"1x5x5", "Minimum size is 3 x 2 x 1"},
        {"2x2x5", "Minimum size is 3 x 2 x 1"},
        {"5x1x5", "Minimum size is 3 x 2 x 1"},
        {"3x2x1", nullptr},
        {"2x3x1", nullptr},
        {"21x5x5", "Width must not be >20"},
        {"5x21x5", "Length must not be >20"},
        {"5x5x21", "Height must not be >20"},
        {"5x5x0", "Height must be at least 1."},
        {"20x20x20", nullptr},
    };
    expect_param_messages(dw(), cases);
    /* The configuration form reaches them too, also with garbage. */
    TestMidend tm(dw(), false);
    char *title;
    config_item *cfg = midend_get_config(tm.me, CONFIG_SETTINGS, &title);
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("-3");
    EXPECT_STREQ(midend_set_config(tm.me, CONFIG_SETTINGS, cfg), "Minimum size is 3 x 2 x 1");
    sfree(cfg[2].sval);
    cfg[2].sval = dupstr("junk");
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("5");
    EXPECT_STREQ(midend_set_config(tm.me, CONFIG_SETTINGS, cfg), "Height must be at least 1.");
    free_cfg(cfg);
    sfree(title);
}

TEST(DepthwalkParams, DescriptionsAreCheckedAndBadSizesReplaced)
{
    TestMidend tm(dw(), false);
    const char *msg = "Format needs to be something like '4x4x4AS12345' - see docs for details";
    EXPECT_STREQ(midend_game_id(tm.me, "5x5x5:5x5x5cws123x"), msg);
    EXPECT_STREQ(midend_game_id(tm.me, "5x5x5:5x5x5cws123 "), msg);
    EXPECT_EQ(midend_game_id(tm.me, "5x5x5:5x5x5cws123"), nullptr);

    /* Sizes a maze cannot have become 3 x 2 x 1; others are clamped. */
    const struct {
        const char *desc, *size;
    } cases[] = {
        {"1x1x9cws5", "3x2x1"}, {"2x2x2cws5", "3x2x1"}, {"0x0x0cws5", "3x2x1"},
        {"99x3x3cws5", "20x3x3"}, {"5x5x5cws5", "5x5x5"}, {"junk", "4x4x4"},
        {"1x3x1cws5", "3x2x1"},
    };
    for (const auto &c : cases) {
        TestMidend d(dw());
        d.start(std::string("4x4x4:") + c.desc, 640, 480);
        EXPECT_EQ(read_panel(d.rec).size, c.size) << c.desc;
    }
    /* The same description always gives the same maze. */
    TestMidend a(dw()), b(dw());
    a.start("5x5x5:5x5x5cls4242", 640, 480);
    b.start("5x5x5:5x5x5cls4242", 640, 480);
    EXPECT_EQ(read_panel(a.rec).location, read_panel(b.rec).location);
    maze *m1 = maze_new(5, 5, 5, 0, 0, 4242);
    EXPECT_EQ(read_panel(a.rec).location, loc(model_of(m1).start));
    maze_free(m1);
}

TEST(DepthwalkParams, MoveGrammar)
{
    std::string id = generated("4x4x4cl", "grammar");
    TestMidend tm(dw());
    tm.start(id, 640, 480);
    // A move is exactly one character, so the empty string and anything longer are refused, even
    // when each character would be a move by itself.
    for (const char *bad : {"", "AA", "=A", "A;", "\xff\xfe"})
        EXPECT_NE(midend_apply_move(tm.me, bad), nullptr) << bad;
    int n = midend_nstates(tm.me);
    /* A single character outside the table is a move that changes nothing. */
    EXPECT_EQ(midend_apply_move(tm.me, "K"), nullptr);
    EXPECT_EQ(midend_nstates(tm.me), n + 1);
    // Ten letters for the ten move types, starting with A for the step forward.
    for (char c = 'A'; c <= 'J'; c++) {
        const char m[2] = {c, '\0'};
        EXPECT_EQ(midend_apply_move(tm.me, m), nullptr);
    }
    EXPECT_EQ(midend_apply_move(tm.me, "="), nullptr);
}

TEST(DepthwalkParams, HostileInputNeverCrashes)
{
    std::vector<std::string> texts = {
        "",
        "x",
        "xxxxxxxx",
        std::string(5000, '9'),
        std::string(5000, 'x'),
        "99999999999999999999x99999999999999999999x99999999999999999999",
        "5x5x5cws" + std::string(3000, '7'),
        "5x5x5cws" + std::string(3000, '7') + "z",
        "-5x-5x-5",
        "\x01\x02\x7f\xff",
        "5x5x5:5x5x5cws1",
        "5x5x5#seed",
        "20x20x20adw2147483647",
        "20x20x20adw1000000000",
    };
    /* Each text (the ones above, then random ones) also as parameters and
     * a description of its own parameters, and as a game ID. */
    HostileText h;
    h.alphabet = "0123456789xcwsadA=BIJ:#-\x01\xff";
    h.texts = texts;
    h.count = 1000;
    h.on_text = [](const std::string &t) {
        game_params *p = dw()->default_params();
        dw()->decode_params(p, t.c_str());
        (void)dw()->validate_params(p, true);
        char *e = dw()->encode_params(p, true);
        sfree(e);
        const char *err = dw()->validate_desc(p, t.c_str());
        if (!err) {
            game_state *s = dw()->new_game(nullptr, p, t.c_str());
            ASSERT_NE(s, nullptr);
            for (const char *mv : {"A", "I", "J", "=", "B"}) {
                game_state *s2 = dw()->execute_move(s, mv);
                ASSERT_NE(s2, nullptr);
                dw()->free_game(s2);
            }
            game_state *s3 = dw()->execute_move(s, t.c_str());
            EXPECT_EQ(s3 != nullptr, t.size() == 1);
            if (s3)
                dw()->free_game(s3);
            dw()->free_game(s);
        }
        dw()->free_params(p);
        TestMidend tm(dw(), false);
        (void)midend_game_id(tm.me, t.c_str());
        (void)midend_game_id(tm.me, ("4x4x4:" + t).c_str());
    };
    TestMidend start(dw(), false);
    start.start("4x4x4:4x4x4cws9");
    random_state *rs = random_new("depthwalk-hostile", 17);
    game_params *params = midend_get_params(start.me);
    feed_hostile_text(dw(), params, midend_current_state(start.me), midend_ui(start.me), h, rs);
    dw()->free_params(params);
    random_free(rs);
    /* Save files with bad moves are refused. */
    TestMidend tm(dw(), false);
    ASSERT_EQ(midend_game_id(tm.me, "4x4x4:4x4x4cws9"), nullptr);
    midend_new_game(tm.me);
    ASSERT_EQ(midend_apply_move(tm.me, "A"), nullptr);
    std::string data = serialise(tm.me);
    const std::string move = "MOVE    :1:A";
    size_t at = data.find(move);
    ASSERT_NE(at, std::string::npos) << data;
    std::string bad = data;
    bad.replace(at, move.size(), "MOVE    :2:AB");
    TestMidend other(dw(), false);
    EXPECT_NE(deserialise(other.me, bad), nullptr);
}
