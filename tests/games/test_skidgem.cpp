/*
 * Tests of Skidgem: generation, the route solver, play through the mid-end,
 * drawing and hostile input.
 *
 * The rules are judged with this file's own model of the ice (parse the
 * description, skid the player, count gems), not the game's own flags.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *skidgem() { return find_game("skidgem"); }

// Directions run clockwise from 0 = up, so 2 is right, 4 down and 6 left, with odd numbers for the
// diagonals. The mask lets callers pass d + 6 without wrapping it first. DX is 1 for 1 to 3, -1
// for 5 to 7, and 0 for 0 and 4.
int DX(int d) { d &= 7; return d % 4 == 0 ? 0 : (d < 5 ? 1 : -1); }
// The vertical step is the horizontal one turned by a quarter: for d = 0 this is DX(6) = -1, so up
// lowers y; for d = 4 it is DX(10 & 7 = 2) = 1.
int DY(int d) { return DX(d + 6); }

/* The ice as the test sees it. */
struct Ice {
    int w = 0, h = 0;
    // Row-major, cell (x, y) at y * w + x. The letters skid and gems act on are g for gem, m for
    // mine, s for stop and w for wall; b is plain ice and is also what a collected gem turns into.
    std::string grid; /* start stored as 's' */
    int px = 0, py = 0;
    bool dead = false;

    int gems() const
    {
        int n = 0;
        for (char c : grid)
            n += c == 'g';
        return n;
    }
    bool inside(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
    /* Skids in direction d; false when the move is not allowed. */
    bool skid(int d)
    {
        // A refused move changes nothing. The edge test must come before the wall test, since the
        // index is only valid for a cell inside the grid. On a diagonal only the target cell
        // counts, so the player may slip between two walls that touch at a corner.
        if (dead || !inside(px + DX(d), py + DY(d)) ||
            grid[(size_t)((py + DY(d)) * w + px + DX(d))] == 'w')
            return false;
        // Each turn enters a cell that was already found to be free, applies its effect, then
        // looks one step ahead. A skid cannot go on for ever, because every step moves towards an
        // edge.
        while (true) {
            px += DX(d);
            py += DY(d);
            char &c = grid[(size_t)(py * w + px)];
            if (c == 'g')
                c = 'b';
            // The mine comes before the look ahead, so a mine next to a wall still kills. Gems
            // passed earlier in the same skid stay collected, and the move counts as made: callers
            // must look at dead as well as the result.
            if (c == 'm') {
                dead = true;
                return true;
            }
            // The starting square is stored as 's' too, so a skid that crosses it ends there.
            if (c == 's')
                return true;
            if (!inside(px + DX(d), py + DY(d)) ||
                grid[(size_t)((py + DY(d)) * w + px + DX(d))] == 'w')
                return true;
        }
    }
};

Ice parse_id(const std::string &id)
{
    Ice ice;
    size_t colon = id.find(':');
    std::string params = id.substr(0, colon);
    ice.grid = id.substr(colon + 1);
    ice.w = std::atoi(params.c_str());
    size_t xpos = params.find('x');
    // A size without 'x' is square, so "10" gives 10 by 10. For "10x8" the first atoi stops at the
    // 'x' and gives 10.
    ice.h = xpos == std::string::npos ? ice.w : std::atoi(params.c_str() + xpos + 1);
    size_t s = ice.grid.find('S');
    EXPECT_NE(s, std::string::npos);
    ice.px = (int)s % ice.w;
    ice.py = (int)s / ice.w;
    // The player's position now lives in px and py, so the capital S can become an ordinary stop
    // square, which is what skid tests for.
    ice.grid[s] = 's';
    return ice;
}

/*
 * Independent check that every gem can be collected: the positions reachable
 * from the start, and for each gem some safe skid from a reachable position
 * that passes it and ends where the start can be reached again.
 */
bool all_gems_collectable(const Ice &start)
{
    int n = start.w * start.h;
    // Every trial skid starts from a fresh copy of the ice, so the result depends on the cell and
    // direction alone. That is enough because a gem never stops or turns a skid: the graph of
    // positions is the same whichever gems have gone.
    auto moves_from = [&](int cell, int d, Ice &after) {
        after = start;
        after.px = cell % start.w;
        after.py = cell / start.w;
        return after.skid(d) && !after.dead;
    };
    // Edges leave from all cells, walls and mines included. Those extra edges do no harm, as only
    // cells reachable from the start are used below. Skids that end on a mine are left out.
    std::vector<std::vector<int>> succ((size_t)n);
    for (int c = 0; c < n; c++)
        for (int d = 0; d < 8; d++) {
            Ice a;
            if (moves_from(c, d, a))
                succ[(size_t)c].push_back(a.py * start.w + a.px);
        }
    int s0 = start.py * start.w + start.px;
    std::vector<char> fwd((size_t)n, 0), bwd((size_t)n, 0);
    std::vector<int> q{s0};
    fwd[(size_t)s0] = 1;
    // Breadth-first search; q grows while it is walked, so its size must be read again on each
    // turn.
    for (size_t i = 0; i < q.size(); i++)
        for (int v : succ[(size_t)q[i]])
            if (!fwd[(size_t)v]) {
                fwd[(size_t)v] = 1;
                q.push_back(v);
            }
    bwd[(size_t)s0] = 1;
    // Finds the cells from which the start can be reached. As succ only points forwards, the scan
    // is repeated until a full pass marks nothing new.
    for (bool changed = true; changed;) {
        changed = false;
        for (int c = 0; c < n; c++)
            if (!bwd[(size_t)c])
                for (int v : succ[(size_t)c])
                    if (bwd[(size_t)v]) {
                        bwd[(size_t)c] = 1;
                        changed = true;
                        break;
                    }
    }
    std::vector<char> got((size_t)n, 0);
    for (int c = 0; c < n; c++) {
        if (!fwd[(size_t)c])
            continue;
        for (int d = 0; d < 8; d++) {
            Ice a;
            // Requiring the end to lead home is what lets single skids be joined into one tour:
            // after each gem the player can return to the start and set out for the next. A gem
            // reached only by a skid into a dead end does not count.
            if (!moves_from(c, d, a) || !bwd[(size_t)(a.py * start.w + a.px)])
                continue;
            for (int i = 0; i < n; i++)
                if (start.grid[(size_t)i] == 'g' && a.grid[(size_t)i] == 'b')
                    got[(size_t)i] = 1;
        }
    }
    for (int i = 0; i < n; i++)
        if (start.grid[(size_t)i] == 'g' && !got[(size_t)i])
            return false;
    return true;
}

/* The solver's route played on the model: every gem, never a mine. */
void expect_route_completes(Ice ice, const std::string &move)
{
    ASSERT_FALSE(move.empty());
    ASSERT_EQ(move[0], 'S');
    for (size_t i = 1; i < move.size(); i++) {
        ASSERT_TRUE(move[i] >= '0' && move[i] <= '7');
        ASSERT_TRUE(ice.skid(move[i] - '0')) << "blocked move " << i;
        ASSERT_FALSE(ice.dead) << "route hits a mine at move " << i;
    }
    EXPECT_EQ(ice.gems(), 0);
}

// Calls the game directly instead of going through the mid-end, so no history or interface state
// is involved. A null answer from the solver becomes an empty string, and *err then holds its
// message.
std::string solve_text(const game *g, const std::string &id, const char **err)
{
    size_t colon = id.find(':');
    game_params *p = g->default_params();
    g->decode_params(p, id.substr(0, colon).c_str());
    game_state *st = g->new_game(nullptr, p, id.c_str() + colon + 1);
    *err = nullptr;
    char *m = g->solve_game(st, st, nullptr, err);
    // The text is copied before sfree releases the solver's own buffer.
    std::string ret = m ? m : "";
    sfree(m);
    g->free_game(st);
    g->free_params(p);
    return ret;
}

} // namespace

TEST(SkidgemGenerate, EveryPresetGeneratesValidatesAndSolves)
{
    const game *g = skidgem();
    // Besides the presets there are two tiny, narrow boards, where there is little room to place
    // anything: 3x2 has six squares, the smallest area allowed.
    struct { const char *params; int seeds; } sets[] = {
        {"10x8", 80}, {"15x12", 50}, {"20x16", 50}, {"3x2", 60}, {"2x5", 40}};
    for (auto &set : sets) {
        int seeds = long_tests_wanted() ? set.seeds * 10 : set.seeds;
        for (int s = 0; s < seeds; s++) {
            std::string id = generate_id(g, set.params, "sweep" + std::to_string(s));
            SCOPED_TRACE(id);
            size_t colon = id.find(':');
            game_params *p = g->default_params();
            g->decode_params(p, id.substr(0, colon).c_str());
            EXPECT_EQ(g->validate_desc(p, id.c_str() + colon + 1), nullptr);
            g->free_params(p);
            Ice ice = parse_id(id);
            int area = ice.w * ice.h;
            // One square in five holds a gem, rounded down: 16 of 80 on 10x8, and 1 of 6 on 3x2.
            EXPECT_EQ(ice.gems(), area / 5);
            EXPECT_TRUE(all_gems_collectable(ice));
            const char *err;
            std::string move = solve_text(g, id, &err);
            ASSERT_EQ(err, nullptr);
            expect_route_completes(ice, move);
        }
    }
}

TEST(SkidgemGenerate, SameSeedSamePuzzle)
{
    const game *g = skidgem();
    EXPECT_EQ(generate_id(g, "15x12", "same"), generate_id(g, "15x12", "same"));
    EXPECT_NE(generate_id(g, "15x12", "same"), generate_id(g, "15x12", "other"));
}

TEST(SkidgemSolve, CommandLineSolveCompletes)
{
    for (const char *params : {"10x8", "20x16"}) {
        std::string id = generate_id(skidgem(), params, "cli");
        RunResult r = run_cli({"solve", "skidgem", id});
        ASSERT_EQ(r.status, 0) << r.err;
        // The route is the first line of the output; without a newline, substr keeps the whole
        // text.
        std::string move = r.out.substr(0, r.out.find('\n'));
        expect_route_completes(parse_id(id), move);
    }
}

TEST(SkidgemSolve, FailuresAndDetours)
{
    const game *g = skidgem();
    const char *err;
    /* The only skid over the gem ends on a mine. */
    EXPECT_EQ(solve_text(g, "5x2:Sbgbmwwwww", &err), "");
    EXPECT_STREQ(err, "Unable to find a solution from this starting point");
    /* Two gems on one skid: one move there, one back. */
    std::string m = solve_text(g, "5x2:Sggbbwwwww", &err);
    EXPECT_EQ(err, nullptr);
    // Direction 2 slides over both gems to the right edge at x = 4, and direction 6 brings the
    // player back to the start.
    EXPECT_EQ(m, "S26");
    /* A wall next to the start: the route never walks into it. */
    m = solve_text(g, "3x3:Swbbwbggb", &err);
    EXPECT_EQ(err, nullptr);
    expect_route_completes(parse_id("3x3:Swbbwbggb"), m);
    EXPECT_NE(m[1], '2');

    /* Already solved. */
    TestMidend tm(g);
    tm.start("5x2:Sgbbbwwwww");
    ASSERT_EQ(midend_apply_move(tm.me, "2"), nullptr);
    int pos = midend_statepos(tm.me);
    // A refused solve must add no entry to the history, so the position is compared as well as the
    // message.
    EXPECT_STREQ(midend_solve(tm.me), "Game is already solved");
    EXPECT_EQ(midend_statepos(tm.me), pos);
}

namespace {

// Pairs the game in the mid-end with the untouched starting ice of the same id. Nothing is tracked
// move by move: the model's position is worked out from the history on demand.
struct Played {
    TestMidend tm;
    Ice start;
    explicit Played(const std::string &id) : tm(skidgem()), start(parse_id(id)) { tm.start(id); }
    /* The model position after the history's moves. */
    Ice now()
    {
        Ice ice = start;
        // Entry 0 is the starting state, so with a position of 3 the moves are entries 1 and 2.
        // Undone moves lie past the position and are not replayed, which is why gems come back in
        // the model after an undo.
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            const char *m = midend_move_at(tm.me, i);
            if (midend_movetype_at(tm.me, i) == RESTART) {
                ice = start;
                continue;
            }
            // A solve entry starts with 'S' and is skipped here, as it shows a route without
            // moving the player.
            if (m && m[0] >= '0' && m[0] <= '7') {
                EXPECT_TRUE(ice.skid(m[0] - '0'));
            }
        }
        return ice;
    }
    int ts() { return midend_tilesize(tm.me); }
    /* A click on the cell one step from the player in direction d. */
    void click_dir(int d)
    {
        Ice ice = now();
        int cx = ice.px + DX(d), cy = ice.py + DY(d);
        // The + 1 skips the border, which is one tile wide, and ts() / 2 aims at the middle of the
        // cell.
        midend_process_key(tm.me, (cx + 1) * ts() + ts() / 2, (cy + 1) * ts() + ts() / 2,
                           MOUSE_PRESS_LEFT);
        midend_process_key(tm.me, (cx + 1) * ts() + ts() / 2, (cy + 1) * ts() + ts() / 2,
                           MOUSE_RELEASE_LEFT);
    }
    /* Ends the running animation in small steps, leaving any flash running. */
    void finish_anim()
    {
        // The limit of 40 steps, 0.8 seconds in all, keeps a stuck animation from hanging the
        // test. The loop stops as soon as the move has ended, so a flash that follows can still be
        // checked.
        for (int i = 0; i < 40 && midend_is_animating(tm.me); i++)
            midend_timer(tm.me, 0.02F);
    }
    std::string status()
    {
        auto s = tm.rec.status_texts();
        return s.empty() ? "" : s.back();
    }
};

// Indexed by direction, with the digits placed as on a numeric keypad: 0 (up) is '8', 1 (up-right)
// is '9', 4 (down) is '2'.
const int keypad[8] = {'8', '9', '6', '3', '2', '1', '4', '7'};

} // namespace

TEST(SkidgemPlay, MouseAndKeysFollowTheRouteToCompletion)
{
    for (int mode = 0; mode < 2; mode++) {
        std::string id = generate_id(skidgem(), "10x8", "play" + std::to_string(mode));
        SCOPED_TRACE(id);
        const char *err;
        std::string route = solve_text(skidgem(), id, &err);
        ASSERT_EQ(err, nullptr);
        Played pl(id);
        // The counter is shared by every game in the process, so only its increase is compared.
        int before = headless_completions;
        /* The route ends back at the start; the gems run out before that. */
        for (size_t i = 1; i < route.size() && pl.now().gems() > 0; i++) {
            int d = route[i] - '0';
            int pos = midend_statepos(pl.tm.me);
            if (mode == 0)
                pl.click_dir(d);
            else if (d == 0 || d == 2 || d == 4 || d == 6)
                midend_process_key(pl.tm.me, 0, 0,
                                   d == 0 ? CURSOR_UP : d == 2 ? CURSOR_RIGHT
                                                   : d == 4 ? CURSOR_DOWN : CURSOR_LEFT);
            else
                midend_process_key(pl.tm.me, 0, 0, keypad[d] | KEYMOD_KEYPAD);
            ASSERT_EQ(midend_statepos(pl.tm.me), pos + 1);
            // Mouse, cursor keys and keypad must all record the same move text, the bare direction
            // digit.
            ASSERT_EQ(std::string(midend_move_at(pl.tm.me, pos)), std::string(1, route[i]));
            pl.finish_anim();
        }
        EXPECT_EQ(pl.now().gems(), 0);
        EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        EXPECT_EQ(headless_completions, before + 1);
        // Long enough to end the flash, after which the status line shows the final text.
        midend_timer(pl.tm.me, 5.0F);
        EXPECT_EQ(pl.status(), "COMPLETED!");

        int pos = midend_statepos(pl.tm.me);
        midend_process_key(pl.tm.me, 0, 0, 'u');
        EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
        pl.finish_anim();
        // The loop stopped on the very move that took the last gem, so undoing one move must bring
        // at least one back.
        EXPECT_GT(pl.now().gems(), 0);
        midend_process_key(pl.tm.me, 0, 0, 0x12);
        // This key steps forwards again, to the finished state that was just undone.
        EXPECT_EQ(midend_statepos(pl.tm.me), pos);
        EXPECT_EQ(pl.now().gems(), 0);
    }
}

TEST(SkidgemPlay, HintsFollowTheRouteAndOtherMovesDropIt)
{
    std::string id = generate_id(skidgem(), "10x8", "hint");
    Played pl(id);
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    pl.finish_anim();
    // Solving adds one history entry whose text is the whole route, 'S' and then the digits, so
    // route[1] is the first move.
    std::string route = midend_move_at(pl.tm.me, 1);
    /* The whole route, past the last gem back to the start. */
    for (size_t i = 1; i < route.size(); i++) {
        // Odd and even steps use different select keys, so both are shown to play the hinted move.
        midend_process_key(pl.tm.me, 0, 0, i % 2 ? CURSOR_SELECT : CURSOR_SELECT2);
        ASSERT_EQ(std::string(midend_move_at(pl.tm.me, midend_statepos(pl.tm.me) - 1)),
                  std::string(1, route[i]));
        pl.finish_anim();
    }
    EXPECT_EQ(pl.now().gems(), 0);
    midend_timer(pl.tm.me, 5.0F);
    // The status tells a game finished with the solver's help from one completed by hand.
    EXPECT_EQ(pl.status(), "Auto-solved.");
    int pos = midend_statepos(pl.tm.me);
    // The route is used up, so select has nothing left to play.
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);

    /* A move off the route removes the hint: select does nothing. */
    Played p2(id);
    ASSERT_EQ(midend_solve(p2.tm.me), nullptr);
    std::string r2 = midend_move_at(p2.tm.me, 1);
    for (int d = 0; d < 8; d++)
        if (d != r2[1] - '0' && midend_apply_move(p2.tm.me, std::to_string(d).c_str()) == nullptr)
            break;
    pos = midend_statepos(p2.tm.me);
    // Three states: the start, the solve and the move off the route. A 2 here would mean that no
    // other move was possible and the check below would prove nothing.
    ASSERT_EQ(pos, 3);
    midend_process_key(p2.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_EQ(midend_statepos(p2.tm.me), pos);
}

TEST(SkidgemRules, DeathUndoStatusAndDeathsInSave)
{
    /* Start, gem, mine in a row; a stop square below the start. */
    Played pl("4x3:Sgmbsbbbwwww");
    pl.finish_anim();
    EXPECT_EQ(pl.status(), "Gems: 1");
    /* Into the wall below-left: no move at all. */
    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, '1' | KEYMOD_KEYPAD);
    midend_process_key(pl.tm.me, 0, 0, '6'); /* plain digits mean nothing */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);

    // The skid goes over the gem at x = 1 and ends on the mine at x = 2.
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos + 1);
    EXPECT_TRUE(pl.now().dead);
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    // The move is already in the history, but the count on the status line follows the moving
    // player: after 0.03 seconds the gem is still ahead, after 0.12 it has been passed.
    midend_timer(pl.tm.me, 0.03F);
    EXPECT_EQ(pl.status(), "Gems: 1");
    midend_timer(pl.tm.me, 0.09F);
    EXPECT_EQ(pl.status(), "Gems: 0");
    pl.finish_anim();
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_EQ(pl.status(), "DEAD!   Deaths: 1");
    /* Dead: no move goes. */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos + 1);
    // The rule holds for move text given directly as well, not just for key presses.
    EXPECT_NE(midend_apply_move(pl.tm.me, "4"), nullptr);

    // Saved while the player is dead, before the undo below, so the copy loaded at the end must
    // show the death again.
    std::string save = serialise(pl.tm.me);
    EXPECT_NE(save.find("D1"), std::string::npos);

    midend_process_key(pl.tm.me, 0, 0, 'u');
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(pl.now().dead);
    // Undo gives back the life and the gem but not the death: the count belongs to the interface
    // state, not to the game state.
    EXPECT_EQ(pl.status(), "Gems: 1   Deaths: 1");
    midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_EQ(pl.now().py, 1);

    TestMidend back(skidgem());
    ASSERT_EQ(deserialise(back.me, save), nullptr);
    int bw = 320, bh = 240;
    // The loaded game needs a size before it can draw, and its status text is only recorded once
    // it has drawn.
    midend_size(back.me, &bw, &bh, false);
    midend_redraw(back.me);
    auto st = back.rec.status_texts();
    ASSERT_FALSE(st.empty());
    EXPECT_EQ(st.back(), "DEAD!   Deaths: 1");
}

TEST(SkidgemRules, SkidsStopsAndClickDirections)
{
    /* A stop square in the middle of a row ends the skid there; the next
     * move leaves it normally. */
    Played pl("6x3:Sgsggbbbbbbbwwwwww");
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    pl.finish_anim();
    EXPECT_EQ(pl.now().px, 2);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    pl.finish_anim();
    EXPECT_EQ(pl.now().px, 5);
    EXPECT_EQ(pl.now().gems(), 0);

    /* Clicks: exactly up-right is direction 1, the player's cell nothing. */
    Played p2("5x5:bbbbbbbbbbbbSbbbbbbbbbbbg");
    int ts = p2.ts();
    struct { int cx, cy; const char *move; } clicks[] = {
        {3, 1, "1"}, {4, 0, "1"}, {2, 0, "0"}, {4, 2, "2"}, {3, 3, "3"}, {2, 4, "4"},
        {1, 3, "5"}, {0, 2, "6"}, {0, 0, "7"}, {2, 2, nullptr}};
    for (auto &c : clicks) {
        int before = midend_statepos(p2.tm.me);
        // Aims one pixel inside the cell's top left corner, so the direction has to come from
        // whole cells and not from the distance in pixels. From (2, 2), a click on (4, 0) is two
        // right and two up, which is direction 1.
        midend_process_key(p2.tm.me, (c.cx + 1) * ts + 1, (c.cy + 1) * ts + 1, MOUSE_PRESS_LEFT);
        if (c.move) {
            ASSERT_EQ(midend_statepos(p2.tm.me), before + 1);
            EXPECT_STREQ(midend_move_at(p2.tm.me, before), c.move);
            // Brings the player back to the middle, as every row of the table is measured from
            // there.
            midend_process_key(p2.tm.me, 0, 0, 'u');
        } else {
            EXPECT_EQ(midend_statepos(p2.tm.me), before);
        }
        midend_timer(p2.tm.me, 1.0F);
    }
}

TEST(SkidgemDraw, StartAnimationAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"10x8", "20x16"}) {
        std::string id = generate_id(skidgem(), params, "draw");
        SCOPED_TRACE(id);
        Played pl(id);
        int ts = pl.ts();
        // One tile of border on each side, plus one pixel for the last grid line.
        EXPECT_EQ(pl.tm.area_w, ts * (pl.start.w + 2) + 1);
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_GT(pl.tm.rec.count("update"), pl.start.w * pl.start.h);

        const char *err;
        std::string route = solve_text(skidgem(), id, &err);
        ASSERT_EQ(err, nullptr);
        for (size_t i = 1; i < route.size() && pl.now().gems() > 0; i++) {
            // Clearing the record first means the checks see only the frames of this move.
            pl.tm.rec.clear();
            ASSERT_EQ(midend_apply_move(pl.tm.me, std::string(1, route[i]).c_str()), nullptr);
            midend_timer(pl.tm.me, 0.03F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            pl.finish_anim();
        }
        EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        for (int f = 0; f < 3; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.1F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            EXPECT_GT(pl.tm.rec.count("update"), 0);
        }
    }
    /* The death flash too, and the star of the dead player afterwards. */
    Played pl("4x3:Sgmbsbbbwwww");
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    // The first step is long enough to end the two-cell skid; the second falls within the flash.
    midend_timer(pl.tm.me, 0.2F);
    midend_timer(pl.tm.me, 0.05F);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    midend_timer(pl.tm.me, 1.0F);
    pl.tm.rec.clear();
    // With the old calls cleared and the flash over, this full redraw records only the settled
    // picture, so a star found in it is not left over from an earlier frame.
    midend_force_redraw(pl.tm.me);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    bool star = false;
    for (auto &c : pl.tm.rec.of("polygon"))
        star |= c.args[0] == 16 && c.args[1] == 5;
    EXPECT_TRUE(star);
}

/*
 * The hint arrow at the tile size of every preset on the 320x240 screen,
 * along the route: its shaft at least four pixels across (three of yellow
 * between the outlines) and its head wider still.
 */
TEST(SkidgemDraw, TheHintArrowIsWideEnoughToSeeAtEverySize)
{
    for (const char *params : {"6x6", "10x8", "15x12", "20x16"}) {
        std::string id = generate_id(skidgem(), params, "arrow");
        Played pl(id);
        ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
        pl.finish_anim();
        std::string route = midend_move_at(pl.tm.me, 1);
        for (size_t i = 1; i < route.size() && i < 12; i++) {
            pl.tm.rec.clear();
            // A full redraw draws the whole board, so exactly one arrow must turn up, however
            // little had changed since the last frame.
            midend_force_redraw(pl.tm.me);
            int arrows = 0;
            for (auto &c : pl.tm.rec.of("polygon")) {
                if (c.args[0] != 7 || c.args[1] != 9)
                    continue;
                arrows++;
                // Corners are stored as x, y pairs from args[3] on, so corner 6 is at args[15] and
                // args[16]. The straight-line distance also holds for diagonal arrows, where
                // neither dx nor dy alone gives the width.
                auto gap = [&](int a, int b) {
                    double dx = c.args[3 + 2 * a] - c.args[3 + 2 * b];
                    double dy = c.args[4 + 2 * a] - c.args[4 + 2 * b];
                    return std::sqrt(dx * dx + dy * dy);
                };
                // Corners 0 and 6 lie on either side of the shaft, 2 and 4 at the widest part of
                // the head.
                EXPECT_GE(gap(0, 6), 4.0) << params << " tile " << pl.ts() << " move " << route[i];
                EXPECT_GE(gap(2, 4), gap(0, 6) + 4.0) << params << " tile " << pl.ts();
            }
            EXPECT_EQ(arrows, 1) << params;
            // Plays the hinted move, so the next turn measures the arrow for the next digit of the
            // route.
            midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
            pl.finish_anim();
        }
    }
}

TEST(SkidgemDraw, GemsDisappearAsThePlayerPasses)
{
    Played pl("8x2:Sggggggbwwwwwwww");
    int ts = pl.ts();
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    // Seven cells are timed as 0.1 * sqrt(7), about 0.26 seconds, and 0.4 of that puts the player
    // 0.4 * 7 = 2.8 cells along: past two gems, not yet at the third.
    midend_timer(pl.tm.me, 0.1F * std::sqrt(7.0F) * 0.4F);
    /* Part way (two cells of seven): the two nearest gems are gone and
     * no gem is drawn anew. */
    int blanked = 0, gems_drawn = 0;
    for (auto &c : pl.tm.rec.of("rect"))
        blanked += c.args[1] == ts + 1 && c.args[2] == ts - 1 && c.args[4] == 0;
    for (auto &c : pl.tm.rec.of("polygon"))
        gems_drawn += c.args[0] == 4;
    EXPECT_EQ(blanked, 2);
    EXPECT_EQ(gems_drawn, 0);
}

TEST(SkidgemBadInput, ParametersDescriptionsAndMoves)
{
    const game *g = skidgem();
    const std::vector<ParamMessage> ps = {
        {"1x8", "Width and height must both be at least two"},
        {"8x1", "Width and height must both be at least two"},
        {"", "Width and height must both be at least two"},
        {"x", "Width and height must both be at least two"},
        {"-3x4", "Width and height must both be at least two"},
        {"2x2", "Grid area must be at least six squares"},
        {"99999999999x99999999999", "Width and height must not be unreasonably large"},
        {"2x3", nullptr}, {"10", nullptr}};
    expect_param_messages(g, ps);
    game_params *p = g->default_params();
    // A 3x2 grid takes exactly six characters, so each description below is wrong in the way its
    // message says. The empty one also lacks a start and gems, but the length is reported first.
    g->decode_params(p, "3x2");
    struct { const char *desc; const char *err; } ds[] = {
        {"Sgbbbx", "Unrecognised character in game description"},
        {"Sg", "Not enough data to fill grid"},
        {"", "Not enough data to fill grid"},
        {"Sgbbbbb", "Too much data to fill grid"},
        {"sgbbbb", "No starting square specified"},
        {"SgSbbb", "More than one starting square specified"},
        {"Sbbmws", "No gems specified"},
        {"Sgbmws", nullptr}};
    for (auto &c : ds) {
        const char *e = g->validate_desc(p, c.desc);
        if (c.err)
            EXPECT_STREQ(e, c.err) << c.desc;
        else
            EXPECT_EQ(e, nullptr) << c.desc;
    }
    g->free_params(p);

    TestMidend tm(g);
    tm.start("3x2:Sgbmws");
    // A move is one digit from 0 to 7, or 'S' followed by such digits, with nothing before or
    // after.
    for (const char *m : {"", "8", "9", "22", "2 ", "-1", "S8", "S2x", "x", "SS"})
        EXPECT_NE(midend_apply_move(tm.me, m), nullptr) << m;
    EXPECT_EQ(midend_apply_move(tm.me, "S"), nullptr); /* an empty route */
    EXPECT_EQ(midend_apply_move(tm.me, "2"), nullptr);
    std::string big = "S" + std::string(100000, '1');
    // Accepted although the player is in the top row, where direction 1 leads off the grid: a
    // route is checked for its digits and not for whether it can be played, and its length has no
    // small limit.
    EXPECT_EQ(midend_apply_move(tm.me, big.c_str()), nullptr);
    EXPECT_NE(midend_game_id(tm.me, "3x2:Sgb"), nullptr);
    // Eighty characters fill 10x8 exactly, so the letters themselves are the only fault.
    RunResult r = run_cli({"validate", "skidgem", "10x8:" + std::string(80, 'q')});
    EXPECT_NE(r.status, 0);
}

TEST(SkidgemBadInput, HostileTextNeverCrashes)
{
    /* Random text (a third of it a cut of the description, junk after)
     * as parameters, descriptions, moves and interface state. */
    TestMidend t(skidgem(), false);
    t.start("3x2:Sgbmws");
    HostileText h;
    // Holds the characters of sizes, descriptions, moves and the saved death count, so that random
    // text often gets past the first check, plus a control character and a byte above 127.
    h.alphabet = "0123456789xSgbmwsD- \x01\xff";
    h.prefix = midend_desc(t.me);
    // With the 'S' prefix the junk also reaches the code that reads whole routes.
    h.move_prefixes = {"", "S"};
    feed_hostile_text(t.me, h, "skidgem-hostile");
}

TEST(SkidgemParams, PresetsConfigAndUiRoundTrip)
{
    const game *g = skidgem();
    const char *names[] = {"10x8", "15x12", "20x16"};
    std::vector<PresetInfo> presets = game_presets(g);
    ASSERT_EQ(presets.size(), 3u);
    for (size_t i = 0; i < presets.size(); i++) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].params, names[i]);
        EXPECT_EQ(presets[i].error, nullptr);
        EXPECT_EQ(config_round_trip(g, presets[i].params), names[i]);
    }
    game_params *d = g->default_params();
    char *denc = g->encode_params(d, true);
    EXPECT_STREQ(denc, "10x8");
    sfree(denc);
    g->free_params(d);

    game_ui *ui = g->new_ui(nullptr);
    // The interface state is saved as 'D' and the number of deaths.
    g->decode_ui(ui, "D7");
    char *e = g->encode_ui(ui);
    EXPECT_STREQ(e, "D7");
    sfree(e);
    // Text that cannot be read must leave the count as it was, so 7 is expected again and not 0.
    g->decode_ui(ui, "garbage");
    e = g->encode_ui(ui);
    EXPECT_STREQ(e, "D7");
    sfree(e);
    g->free_ui(ui);
    EXPECT_FALSE(g->can_format_as_text_ever);
    EXPECT_TRUE(g->can_solve);
}
