/* Run by hand (drag_to_screen.sh builds it): how long a knob drag takes to
   reach the screen. Presses the button at a point, then moves the pointer up and
   down in steps of 6 px, one step every 300 ms, and after each move times how
   long it takes until the pixels of an area of the screen change (the knob's
   pointer), at most 1.5 s; then releases.
     drag_to_screen <x> <y> <area x> <area y> <area w> <area h> [steps, default 24]
   Root window coordinates. Prints each step's time in ms (or "none"), then the
   median, the worst, and how many took over 250 ms or never showed. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double nowMs (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

static XImage* grab (Display* d, int x, int y, int w, int h)
{
    return XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
}

static int differs (XImage* a, XImage* b)
{
    return memcmp (a->data, b->data, (size_t) a->bytes_per_line * (size_t) a->height) != 0;
}

static int compareDoubles (const void* a, const void* b)
{
    const double x = *(const double*) a, y = *(const double*) b;
    return (x > y) - (x < y);
}

int main (int argc, char** argv)
{
    if (argc < 7)
    {
        fprintf (stderr, "usage: drag_to_screen x y area_x area_y area_w area_h [steps]\n");
        return 2;
    }
    const int x = atoi (argv[1]), y = atoi (argv[2]);
    const int ax = atoi (argv[3]), ay = atoi (argv[4]), aw = atoi (argv[5]), ah = atoi (argv[6]);
    const int steps = argc > 7 ? atoi (argv[7]) : 24;

    Display* d = XOpenDisplay (NULL);
    if (d == NULL)
        return 1;

    XTestFakeMotionEvent (d, -1, x, y, 0);
    XTestFakeButtonEvent (d, 1, True, 0);
    XSync (d, False);
    usleep (500000);

    double* times = calloc ((size_t) steps, sizeof (double));
    int shown = 0, slow = 0, lost = 0;
    for (int i = 0; i < steps; ++i)
    {
        XImage* before = grab (d, ax, ay, aw, ah);
        /* up eight steps of 6 px, down eight, ... */
        const int up = (i / 8) % 2 == 0, k = i % 8 + 1;
        XTestFakeMotionEvent (d, -1, x, up ? y - 6 * k : y - 48 + 6 * k, 0);
        XSync (d, False);
        const double start = nowMs();
        double took = -1.0;
        while (nowMs() - start < 1500.0)
        {
            XImage* after = grab (d, ax, ay, aw, ah);
            const int changed = differs (before, after);
            XDestroyImage (after);
            if (changed)
            {
                took = nowMs() - start;
                break;
            }
            usleep (1000);
        }
        XDestroyImage (before);
        if (took < 0.0)
        {
            ++lost;
            printf ("step %d: none\n", i + 1);
        }
        else
        {
            times[shown++] = took;
            slow += took > 250.0;
            printf ("step %d: %.0f ms\n", i + 1, took);
        }
        usleep (300000);
    }

    XTestFakeButtonEvent (d, 1, False, 0);
    XSync (d, False);
    XCloseDisplay (d);

    qsort (times, (size_t) shown, sizeof (double), compareDoubles);
    if (shown > 0)
        printf ("%d steps: median %.0f ms, worst %.0f ms, %d over 250 ms, %d never shown\n",
                steps, times[shown / 2], times[shown - 1], slow, lost);
    else
        printf ("%d steps: none shown\n", steps);
    free (times);
    return 0;
}
