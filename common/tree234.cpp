/*
 * tree234.cpp: a counted 2-3-4 tree (a B-tree of order 4 whose nodes also
 * count the elements under each child), serving as a sorted set or as an
 * indexed list with logarithmic access by position.
 */
#include <cassert>
#include <cstring>

#include "orvanix.h"
#include "tree234.h"

struct node234 {
    node234 *parent;
    node234 *kids[4];
    int counts[4];
    void *elems[3];
};

struct tree234 {
    node234 *root;
    cmpfn234 cmp;
};

static node234 *new_node()
{
    node234 *n = snew(node234);
    std::memset(n, 0, sizeof(*n));
    return n;
}

static int countnode234(node234 *n)
{
    if (!n)
        return 0;
    int count = 0;
    for (int i = 0; i < 4; i++)
        count += n->counts[i];
    for (int i = 0; i < 3; i++)
        if (n->elems[i])
            count++;
    return count;
}

static int nelems(node234 *n)
{
    return n->elems[2] ? 3 : n->elems[1] ? 2 : n->elems[0] ? 1 : 0;
}

tree234 *newtree234(cmpfn234 cmp)
{
    tree234 *ret = snew(tree234);
    ret->root = nullptr;
    ret->cmp = cmp;
    return ret;
}

static void freenode234(node234 *n)
{
    if (!n)
        return;
    for (int i = 0; i < 4; i++)
        freenode234(n->kids[i]);
    sfree(n);
}

void freetree234(tree234 *t)
{
    freenode234(t->root);
    sfree(t);
}

int count234(tree234 *t)
{
    return t->root ? countnode234(t->root) : 0;
}

/*
 * Insert element e with left and right subtrees into node n at slot ki,
 * then split upwards as far as needed, keeping every count on the way to
 * the root exact. `lcount`/`rcount` are the element counts of left/right.
 */
static void add234_insert(node234 *left, void *e, node234 *right,
                          node234 **root, node234 *n, int ki)
{
    int lcount = countnode234(left), rcount = countnode234(right);

    while (n) {
        int ne = nelems(n);
        if (ne < 3) {
            /* Room here: shift the later slots right. */
            for (int j = ne; j > ki; j--) {
                n->elems[j] = n->elems[j - 1];
                n->kids[j + 1] = n->kids[j];
                n->counts[j + 1] = n->counts[j];
            }
            n->elems[ki] = e;
            n->kids[ki] = left;
            n->counts[ki] = lcount;
            n->kids[ki + 1] = right;
            n->counts[ki + 1] = rcount;
            if (left)
                left->parent = n;
            if (right)
                right->parent = n;
            /* Counts above grow by one. */
            while (n->parent) {
                node234 *p = n->parent;
                int childnum;
                for (childnum = 0; p->kids[childnum] != n; childnum++)
                    ;
                p->counts[childnum]++;
                n = p;
            }
            return;
        }

        /* Four elements: lay them out in sequence order and split. */
        void *es[4];
        node234 *ks[5];
        int cs[5];
        for (int j = 0, k = 0; j < 4; j++) {
            if (j == ki) {
                es[j] = e;
            } else {
                es[j] = n->elems[k];
                k++;
            }
        }
        for (int j = 0, k = 0; j < 5; j++) {
            if (j == ki) {
                ks[j] = left;
                cs[j] = lcount;
            } else if (j == ki + 1) {
                ks[j] = right;
                cs[j] = rcount;
                k++; /* the old child at ki is replaced by left/right */
            } else {
                ks[j] = n->kids[k];
                cs[j] = n->counts[k];
                k++;
            }
        }

        /* New node takes x0, x1 with three children; old keeps x3. */
        node234 *m = new_node();
        m->parent = n->parent;
        m->elems[0] = es[0];
        m->elems[1] = es[1];
        for (int j = 0; j < 3; j++) {
            m->kids[j] = ks[j];
            m->counts[j] = cs[j];
            if (ks[j])
                ks[j]->parent = m;
        }

        std::memset(n->elems, 0, sizeof(n->elems));
        std::memset(n->kids, 0, sizeof(n->kids));
        std::memset(n->counts, 0, sizeof(n->counts));
        n->elems[0] = es[3];
        n->kids[0] = ks[3];
        n->counts[0] = cs[3];
        n->kids[1] = ks[4];
        n->counts[1] = cs[4];
        if (ks[3])
            ks[3]->parent = n;
        if (ks[4])
            ks[4]->parent = n;

        left = m;
        lcount = countnode234(m);
        e = es[2];
        right = n;
        rcount = countnode234(n);

        node234 *p = n->parent;
        if (p) {
            for (ki = 0; p->kids[ki] != n; ki++)
                ;
        }
        n = p;
    }

    /* The root split: a new root holds the middle element. */
    node234 *r = new_node();
    r->elems[0] = e;
    r->kids[0] = left;
    r->counts[0] = lcount;
    r->kids[1] = right;
    r->counts[1] = rcount;
    left->parent = r;
    right->parent = r;
    *root = r;
}

static void *add234_internal(tree234 *t, void *e, int index)
{
    if (!t->root) {
        t->root = new_node();
        t->root->elems[0] = e;
        return e;
    }

    node234 *n = t->root;
    int ki = 0;
    while (n) {
        int ne = nelems(n);
        if (index >= 0) {
            if (!n->kids[0]) {
                /* A leaf: the slot is the remaining index. */
                ki = index;
            } else {
                int j;
                for (j = 0; j <= ne; j++) {
                    if (index <= n->counts[j])
                        break;
                    index -= n->counts[j] + 1;
                }
                if (j > ne)
                    return nullptr;
                ki = j;
            }
        } else {
            int j;
            for (j = 0; j < ne; j++) {
                int c = t->cmp(e, n->elems[j]);
                if (c == 0)
                    return n->elems[j];
                if (c < 0)
                    break;
            }
            ki = j;
        }
        if (!n->kids[ki])
            break;
        n = n->kids[ki];
    }

    add234_insert(nullptr, e, nullptr, &t->root, n, ki);
    return e;
}

void *add234(tree234 *t, void *e)
{
    if (!t->cmp)
        return nullptr;
    return add234_internal(t, e, -1);
}

void *addpos234(tree234 *t, void *e, int index)
{
    if (index < 0 || t->cmp || index > count234(t))
        return nullptr;
    return add234_internal(t, e, index);
}

void *index234(tree234 *t, int index)
{
    if (!t->root || index < 0 || index >= countnode234(t->root))
        return nullptr;

    node234 *n = t->root;
    while (n) {
        if (index < n->counts[0]) {
            n = n->kids[0];
        } else if (index -= n->counts[0] + 1, index < 0) {
            return n->elems[0];
        } else if (index < n->counts[1]) {
            n = n->kids[1];
        } else if (index -= n->counts[1] + 1, index < 0) {
            return n->elems[1];
        } else if (index < n->counts[2]) {
            n = n->kids[2];
        } else if (index -= n->counts[2] + 1, index < 0) {
            return n->elems[2];
        } else {
            n = n->kids[3];
        }
    }
    return nullptr; /* not reached when the counts are exact */
}

void *findrelpos234(tree234 *t, void *e, cmpfn234 cmp, int relation, int *index)
{
    if (!t->root)
        return nullptr;
    if (!cmp)
        cmp = t->cmp;

    node234 *n = t->root;
    int idx = 0, ecount = -1;
    int cmpret = 0;

    /* A missing key sorts after everything (LT) or before it (GT). */
    if (!e) {
        assert((relation == REL234_LT || relation == REL234_GT) &&
               "relation == REL234_LT || relation == REL234_GT");
        cmpret = (relation == REL234_LT) ? +1 : -1;
    }

    while (true) {
        int kcount;
        for (kcount = 0; kcount < 4; kcount++) {
            if (kcount >= 3 || !n->elems[kcount])
                break;
            int c = cmpret ? cmpret : cmp(e, n->elems[kcount]);
            if (c < 0)
                break;
            if (n->kids[kcount])
                idx += n->counts[kcount];
            if (c == 0) {
                ecount = kcount;
                break;
            }
            idx++;
        }
        if (ecount >= 0)
            break;
        if (n->kids[kcount])
            n = n->kids[kcount];
        else
            break;
    }

    if (ecount >= 0) {
        if (relation != REL234_LT && relation != REL234_GT) {
            if (index)
                *index = idx;
            return n->elems[ecount];
        }
        if (relation == REL234_LT)
            idx--;
        else
            idx++;
    } else {
        if (relation == REL234_EQ)
            return nullptr;
        if (relation == REL234_LT || relation == REL234_LE)
            idx--;
    }

    void *ret = index234(t, idx);
    if (ret && index)
        *index = idx;
    return ret;
}

void *find234(tree234 *t, void *e, cmpfn234 cmp)
{
    return findrelpos234(t, e, cmp, REL234_EQ, nullptr);
}

void *findrel234(tree234 *t, void *e, cmpfn234 cmp, int relation)
{
    return findrelpos234(t, e, cmp, relation, nullptr);
}

void *findpos234(tree234 *t, void *e, cmpfn234 cmp, int *index)
{
    return findrelpos234(t, e, cmp, REL234_EQ, index);
}

/*
 * Locates the element at an index: its node and slot.
 */
static node234 *locate(tree234 *t, int index, int *slot)
{
    node234 *n = t->root;
    while (n) {
        int ne = nelems(n), j;
        for (j = 0; j <= ne; j++) {
            if (index < n->counts[j]) {
                break;
            }
            index -= n->counts[j];
            if (j < ne && index == 0) {
                *slot = j;
                return n;
            }
            index--;
        }
        assert(j <= ne);
        n = n->kids[j];
    }
    return nullptr;
}

/* Gives child ki of n a second element before the descent enters it:
 * from the left sibling, else from the right one, else by merging with a
 * sibling (the left one when there is one). Returns the node to descend
 * into and adjusts the index relative to it. */
static node234 *fix_child(tree234 *t, node234 *n, int ki, int *index)
{
    node234 *sub = n->kids[ki];
    if (sub->elems[1])
        return sub;

    if (ki > 0 && n->kids[ki - 1]->elems[1]) {
        node234 *sib = n->kids[ki - 1];
        int lastel = nelems(sib) - 1;
        sub->kids[2] = sub->kids[1];
        sub->counts[2] = sub->counts[1];
        sub->elems[1] = sub->elems[0];
        sub->kids[1] = sub->kids[0];
        sub->counts[1] = sub->counts[0];
        sub->elems[0] = n->elems[ki - 1];
        sub->kids[0] = sib->kids[lastel + 1];
        sub->counts[0] = sib->counts[lastel + 1];
        if (sub->kids[0])
            sub->kids[0]->parent = sub;
        n->elems[ki - 1] = sib->elems[lastel];
        sib->kids[lastel + 1] = nullptr;
        sib->counts[lastel + 1] = 0;
        sib->elems[lastel] = nullptr;
        n->counts[ki] = countnode234(sub);
        n->counts[ki - 1] = countnode234(sib);
        *index += sub->counts[0] + 1;
        return sub;
    }

    int ne = nelems(n);
    if (ki < ne && n->kids[ki + 1]->elems[1]) {
        node234 *sib = n->kids[ki + 1];
        sub->elems[1] = n->elems[ki];
        sub->kids[2] = sib->kids[0];
        sub->counts[2] = sib->counts[0];
        if (sub->kids[2])
            sub->kids[2]->parent = sub;
        n->elems[ki] = sib->elems[0];
        int sne = nelems(sib), j;
        sib->kids[0] = sib->kids[1];
        sib->counts[0] = sib->counts[1];
        for (j = 0; j < sne - 1; j++) {
            sib->elems[j] = sib->elems[j + 1];
            sib->kids[j + 1] = sib->kids[j + 2];
            sib->counts[j + 1] = sib->counts[j + 2];
        }
        sib->elems[sne - 1] = nullptr;
        sib->kids[sne] = nullptr;
        sib->counts[sne] = 0;
        n->counts[ki] = countnode234(sub);
        n->counts[ki + 1] = countnode234(sib);
        return sub;
    }

    /* Merge: a + separator + b, where a is left of b. */
    node234 *a, *b;
    int sep;
    if (ki > 0) {
        a = n->kids[ki - 1];
        b = sub;
        sep = ki - 1;
        *index += a->counts[0] + a->counts[1] + 2;
    } else {
        a = sub;
        b = n->kids[ki + 1];
        sep = ki;
    }
    /* Both a and b hold exactly one element here. */
    a->elems[1] = n->elems[sep];
    a->elems[2] = b->elems[0];
    a->kids[2] = b->kids[0];
    a->counts[2] = b->counts[0];
    a->kids[3] = b->kids[1];
    a->counts[3] = b->counts[1];
    if (a->kids[2])
        a->kids[2]->parent = a;
    if (a->kids[3])
        a->kids[3]->parent = a;
    sfree(b);
    for (int j = sep; j < ne - 1; j++) {
        n->elems[j] = n->elems[j + 1];
        n->kids[j + 1] = n->kids[j + 2];
        n->counts[j + 1] = n->counts[j + 2];
    }
    n->elems[ne - 1] = nullptr;
    n->kids[ne] = nullptr;
    n->counts[ne] = 0;
    n->counts[sep] = countnode234(a);
    if (!n->elems[0]) {
        /* The root gave up its last element: the merged node replaces it. */
        assert(n == t->root);
        t->root = a;
        a->parent = nullptr;
        sfree(n);
    }
    return a;
}

/*
 * Top-down deletion of an element known to sit in a leaf: every child is
 * given a second element before the descent enters it, so the leaf that
 * finally loses the element never becomes empty.
 */
static void *delete_from_leaf(tree234 *t, int index)
{
    node234 *n = t->root;
    while (n->kids[0]) {
        int ne = nelems(n), ki;
        for (ki = 0; ki < ne; ki++) {
            if (index < n->counts[ki])
                break;
            index -= n->counts[ki] + 1;
        }
        assert(index >= 0 && index < n->counts[ki]);
        node234 *sub = fix_child(t, n, ki, &index);
        /* fix_child may have replaced n (root merge); find the child's
         * slot in its parent again and account for the pending removal. */
        node234 *p = sub->parent;
        if (p) {
            int c;
            for (c = 0; p->kids[c] != sub; c++)
                ;
            p->counts[c]--;
        }
        n = sub;
    }

    void *victim = n->elems[index];
    int ne = nelems(n);
    for (int j = index; j < ne - 1; j++)
        n->elems[j] = n->elems[j + 1];
    n->elems[ne - 1] = nullptr;
    if (!n->elems[0]) {
        assert(n == t->root);
        sfree(n);
        t->root = nullptr;
    }
    return victim;
}

void *delpos234(tree234 *t, int index)
{
    if (index < 0 || index >= count234(t))
        return nullptr;

    int slot;
    node234 *n = locate(t, index, &slot);
    void *e = n->elems[slot];
    if (!n->kids[0])
        return delete_from_leaf(t, index);

    /* An element of an internal node is replaced by its in-order
     * successor, which always sits in a leaf and is removed from there. */
    void *succ = delete_from_leaf(t, index + 1);
    n = locate(t, index, &slot);
    assert(n->elems[slot] == e);
    n->elems[slot] = succ;
    return e;
}

void *del234(tree234 *t, void *e)
{
    int index;
    if (!t->cmp || !findrelpos234(t, e, nullptr, REL234_EQ, &index))
        return nullptr;
    return delpos234(t, index);
}

/* ---------------------------------------------------------------------- */
/* Copying, splitting and joining, built from the operations above.        */

tree234 *copytree234(tree234 *t, copyfn234 copyfn, void *copyfnstate)
{
    tree234 *ret = newtree234(t->cmp);
    int n = count234(t);
    for (int i = 0; i < n; i++) {
        void *e = index234(t, i);
        if (copyfn)
            e = copyfn(copyfnstate, e);
        add234_internal(ret, e, i);
    }
    return ret;
}

tree234 *splitpos234(tree234 *t, int index, bool before)
{
    /* The part before index (before) or from index on (!before) is moved
     * to the returned tree; the rest stays in t. */
    int n = count234(t);
    if (index < 0 || index > n)
        return nullptr;
    tree234 *ret = newtree234(t->cmp);
    if (before) {
        for (int i = 0; i < index; i++)
            add234_internal(ret, delpos234(t, 0), i);
    } else {
        for (int i = index; i < n; i++)
            add234_internal(ret, delpos234(t, index), i - index);
    }
    return ret;
}

tree234 *split234(tree234 *t, void *e, cmpfn234 cmp, int rel)
{
    /* Elements satisfying rel with respect to e go to the returned tree;
     * rel is REL234_LT, LE, GT or GE. */
    int index = 0;
    bool before = (rel == REL234_LT || rel == REL234_LE);
    void *found;
    if (before) {
        found = findrelpos234(t, e, cmp, rel, &index);
        index = found ? index + 1 : 0;
    } else {
        found = findrelpos234(t, e, cmp, rel, &index);
        if (!found)
            index = count234(t);
    }
    return splitpos234(t, index, before);
}

tree234 *join234(tree234 *t1, tree234 *t2)
{
    /* Appends t2's elements to t1 and frees t2's handle. In a sorted tree
     * every element of t2 must sort after every element of t1. */
    while (count234(t2) > 0)
        add234_internal(t1, delpos234(t2, 0), count234(t1));
    freetree234(t2);
    return t1;
}

tree234 *join234r(tree234 *t1, tree234 *t2)
{
    /* Prepends t1's elements to t2 and frees t1's handle. */
    int n = count234(t1);
    for (int i = n - 1; i >= 0; i--)
        add234_internal(t2, delpos234(t1, i), 0);
    freetree234(t1);
    return t2;
}
