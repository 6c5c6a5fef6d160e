// new and delete: objects with virtual destructors deleted through a base, arrays, a list
// built and freed many times over (the heap must take back what is freed), nothrow new.
#include <new>

#include "corpus.h"

int alive;
long destroyedSum;

struct Node {
    long value;
    Node* next;
    Node(long v, Node* n) : value(v), next(n) { ++alive; }
    ~Node() { --alive; }
};
struct Animal {
    virtual ~Animal() { destroyedSum += 1; }
    virtual long legs() const = 0;
};
struct Bird : Animal {
    ~Bird() override { destroyedSum += 10; }
    long legs() const override { return 2; }
};
struct Spider : Animal {
    long extra[6] = {1, 2, 3, 4, 5, 6};
    ~Spider() override { destroyedSum += 100 + extra[5]; }
    long legs() const override { return 8; }
};

KEEP_CALL long buildAndFree(int n, long seed) {
    Node* head = nullptr;
    for (int i = 0; i < n; ++i) head = new Node(seed + i, head);
    unsigned long s = 0;  // wraps as it must on both
    while (head != nullptr) {
        s = s * 3 + static_cast<unsigned long>(head->value);
        Node* next = head->next;
        delete head;
        head = next;
    }
    return long(s);
}

int main() {
    printf("newdel\n");
    long lists = 0;
    for (int round = 0; round < 50; ++round) lists += buildAndFree(40 + round % 7, round);
    printf("lists %ld alive %d\n", lists, alive);
    Animal* zoo[6];
    for (int i = 0; i < 6; ++i) zoo[i] = i % 3 == 0 ? static_cast<Animal*>(new Spider) : new Bird;
    long legs = 0;
    for (Animal* a : zoo) legs += a->legs();
    for (Animal* a : zoo) delete a;
    printf("legs %ld destroyed %ld\n", legs, destroyedSum);
    long* numbers = new long[100];
    for (int i = 0; i < 100; ++i) numbers[i] = i * i;
    long sum = 0;
    for (int i = 0; i < 100; ++i) sum += numbers[i];
    delete[] numbers;
    Node* nodes = new (std::nothrow) Node[1]{{5, nullptr}};
    printf("array %ld nothrow %d\n", sum, nodes != nullptr);
    delete[] nodes;
    check(alive == 0, "every node destroyed");
    return failures;
}
