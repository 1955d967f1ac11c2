/* fftwf_make_planner_thread_safe() for the statically linked FFTW.
 *
 * Debian's libfftw3f.a is position-independent and links into the plug-ins' shared objects, but
 * its libfftw3f_threads.a is not, and that is where FFTW keeps this one function. FFTW's planner
 * itself offers the hook it uses: a function called before and one called after every plan
 * creation and destruction (fftwf_set_planner_hooks, exported by libfftw3f). Taking one mutex in
 * them serialises the planner, as the threads library does; executing a plan takes no lock.
 *
 * The plug-ins link FFTW with its symbols hidden (--exclude-libs), so this planner, its state and
 * this lock are the plug-in's own, never shared with another copy of FFTW in the host. */

#include <fftw3.h>

#include <pthread.h>

/* Declared by FFTW's internal header only; part of libfftw3f's exported symbols since 3.3.5. */
void fftwf_set_planner_hooks(void (*before)(void), void (*after)(void));

static pthread_mutex_t plannerMutex = PTHREAD_MUTEX_INITIALIZER;

static void lockPlanner(void)
{
    pthread_mutex_lock(&plannerMutex);
}

static void unlockPlanner(void)
{
    pthread_mutex_unlock(&plannerMutex);
}

void fftwf_make_planner_thread_safe(void)
{
    fftwf_set_planner_hooks(lockPlanner, unlockPlanner);
}
