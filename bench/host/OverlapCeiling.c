/* The export's overlap as a plain Linux program, for scripts/bench export:
 * what overlapping the making of pictures with their writing gains on this
 * machine without Wine, the plug-in host or the AVI writer in the way.
 *   overlap_ceiling MODE WIDTH HEIGHT FRAMES OUTPUT
 * MODE "writer": one fixed picture written FRAMES times, as the AVI writer
 * alone in export_bench does; "overlap": each picture made anew on one
 * thread (rows copied from a run of pixels in pieces of 256 pixels, as the
 * test-pattern plug-in does) into one of three buffers while a second
 * thread writes the ones made before, waiting on a condition variable as
 * the export's writer thread does. Each picture goes out as the AVI writer
 * sends a chunk: an 8-byte header, then the picture in one write.
 * Prints "mb_per_s=N", N the picture bytes per second in megabytes. */
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kBuffers = 3, kRunPixels = 512, kPieces = 256 };

static int width, height, frames, out;
static size_t pictureBytes;
static uint8_t* buffers[kBuffers];
static uint8_t run[kRunPixels * 3];

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t made = PTHREAD_COND_INITIALIZER;
static pthread_cond_t freed = PTHREAD_COND_INITIALIZER;
static long madeCount, writtenCount;

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void Make(uint8_t* picture, int frame)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture + (size_t)y * (size_t)width * 3;
        const uint8_t* from = run + (size_t)((2 * y + frame) & 255) * 3;
        for (int x = 0; x < width; x += kPieces) {
            const int n = width - x < kPieces ? width - x : kPieces;
            memcpy(row + (size_t)x * 3, from, (size_t)n * 3);
        }
    }
}

static void WriteAll(const void* data, size_t size)
{
    const uint8_t* p = data;
    while (size != 0) {
        const ssize_t n = write(out, p, size);
        if (n <= 0) {
            perror("write");
            exit(1);
        }
        p += n;
        size -= (size_t)n;
    }
}

static void WriteChunk(const uint8_t* picture)
{
    uint8_t header[8] = {'0', '0', 'd', 'b'};
    const uint32_t size = (uint32_t)pictureBytes;
    memcpy(header + 4, &size, 4);
    WriteAll(header, sizeof header);
    WriteAll(picture, pictureBytes);
}

static void* Writer(void* unused)
{
    (void)unused;
    for (long i = 0; i < frames; ++i) {
        pthread_mutex_lock(&lock);
        while (madeCount <= i)
            pthread_cond_wait(&made, &lock);
        pthread_mutex_unlock(&lock);
        WriteChunk(buffers[i % kBuffers]);
        pthread_mutex_lock(&lock);
        writtenCount = i + 1;
        pthread_cond_signal(&freed);
        pthread_mutex_unlock(&lock);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 6 || (strcmp(argv[1], "writer") != 0 && strcmp(argv[1], "overlap") != 0)) {
        fprintf(stderr, "usage: overlap_ceiling writer|overlap WIDTH HEIGHT FRAMES OUTPUT\n");
        return 2;
    }
    const int overlap = strcmp(argv[1], "overlap") == 0;
    width = atoi(argv[2]);
    height = atoi(argv[3]);
    frames = atoi(argv[4]);
    pictureBytes = (size_t)width * (size_t)height * 3;
    for (int i = 0; i < kBuffers; ++i) {
        buffers[i] = malloc(pictureBytes);
        if (!buffers[i])
            return 1;
        memset(buffers[i], 0x5A, pictureBytes);
    }
    for (size_t i = 0; i < sizeof run; ++i)
        run[i] = (uint8_t)(i * 7);
    out = open(argv[5], O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (out < 0) {
        perror(argv[5]);
        return 1;
    }

    const double start = Now();
    if (!overlap) {
        for (int i = 0; i < frames; ++i)
            WriteChunk(buffers[0]);
    } else {
        pthread_t writer;
        if (pthread_create(&writer, NULL, Writer, NULL) != 0)
            return 1;
        for (long i = 0; i < frames; ++i) {
            pthread_mutex_lock(&lock);
            while (i - writtenCount >= kBuffers)
                pthread_cond_wait(&freed, &lock);
            pthread_mutex_unlock(&lock);
            Make(buffers[i % kBuffers], (int)i);
            pthread_mutex_lock(&lock);
            madeCount = i + 1;
            pthread_cond_signal(&made);
            pthread_mutex_unlock(&lock);
        }
        pthread_join(writer, NULL);
    }
    close(out);
    const double seconds = Now() - start;
    printf("mb_per_s=%.1f\n", (double)pictureBytes * frames / 1e6 / seconds);
    return 0;
}
