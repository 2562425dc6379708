/*
 * The event queue: events pushed faster than they are read are not lost,
 * from another thread (the pusher waits for room) or from the reading
 * thread itself (held back and delivered in order).
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fastevents.h"
#include "harness.h"

namespace {

struct Queue {
    Queue()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        EXPECT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO), 0) << SDL_GetError();
        EXPECT_EQ(FE_Init(), 0) << FE_GetError();
    }
    ~Queue()
    {
        FE_Quit();
        SDL_Quit();
    }
};

SDL_Event numbered(int i)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = SDL_USEREVENT;
    ev.user.code = 100 + i;
    return ev;
}

const int COUNT = 1000; /* far more than SDL's queue holds */

int pusher(void *)
{
    for (int i = 0; i < COUNT; i++) {
        SDL_Event ev = numbered(i);
        FE_PushEvent(&ev);
    }
    return 0;
}

int next_user_code()
{
    SDL_Event ev;
    do {
        FE_WaitEvent(&ev);
    } while (ev.type != SDL_USEREVENT);
    return ev.user.code;
}

} // namespace

TEST(EventQueue, AnotherThreadsEventsAllArriveInOrder)
{
    Queue q;
    SDL_Thread *t = SDL_CreateThread(pusher, nullptr);
    ASSERT_NE(t, nullptr);
    /* Let the pusher fill the queue before reading starts. */
    SDL_Delay(50);
    for (int i = 0; i < COUNT; i++)
        ASSERT_EQ(next_user_code(), 100 + i);
    SDL_WaitThread(t, nullptr);
}

TEST(EventQueue, TheReadersOwnPushesNeverBlockAndStayInOrder)
{
    Queue q;
    for (int i = 0; i < 300; i++) {
        SDL_Event ev = numbered(i);
        ASSERT_EQ(FE_PushEvent(&ev), 1);
    }
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(next_user_code(), 100 + i);
    SDL_Event ev;
    while (FE_PollEvent(&ev))
        EXPECT_NE(ev.type, SDL_USEREVENT);
}
