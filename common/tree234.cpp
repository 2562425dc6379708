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
    node234 *children[4];
    int child_counts[4];
    void *elems[3];
};

struct tree234 {
    node234 *root;
    cmpfn234 compare;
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
        count += n->child_counts[i];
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
    ret->compare = cmp;
    return ret;
}

static void freenode234(node234 *n)
{
    if (!n)
        return;
    for (int i = 0; i < 4; i++)
        freenode234(n->children[i]);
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
                n->children[j + 1] = n->children[j];
                n->child_counts[j + 1] = n->child_counts[j];
            }
            n->elems[ki] = e;
            n->children[ki] = left;
            n->child_counts[ki] = lcount;
            n->children[ki + 1] = right;
            n->child_counts[ki + 1] = rcount;
            if (left)
                left->parent = n;
            if (right)
                right->parent = n;
            /* Counts above grow by one. */
            while (n->parent) {
                node234 *p = n->parent;
                int childnum;
                for (childnum = 0; p->children[childnum] != n; childnum++)
                    ;
                p->child_counts[childnum]++;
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
                ks[j] = n->children[k];
                cs[j] = n->child_counts[k];
                k++;
            }
        }

        /* New node takes x0, x1 with three children; old keeps x3. */
        node234 *m = new_node();
        m->parent = n->parent;
        m->elems[0] = es[0];
        m->elems[1] = es[1];
        for (int j = 0; j < 3; j++) {
            m->children[j] = ks[j];
            m->child_counts[j] = cs[j];
            if (ks[j])
                ks[j]->parent = m;
        }

        std::memset(n->elems, 0, sizeof(n->elems));
        std::memset(n->children, 0, sizeof(n->children));
        std::memset(n->child_counts, 0, sizeof(n->child_counts));
        n->elems[0] = es[3];
        n->children[0] = ks[3];
        n->child_counts[0] = cs[3];
        n->children[1] = ks[4];
        n->child_counts[1] = cs[4];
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
            for (ki = 0; p->children[ki] != n; ki++)
                ;
        }
        n = p;
    }

    /* The root split: a new root holds the middle element. */
    node234 *r = new_node();
    r->elems[0] = e;
    r->children[0] = left;
    r->child_counts[0] = lcount;
    r->children[1] = right;
    r->child_counts[1] = rcount;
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
            if (!n->children[0]) {
                /* A leaf: the slot is the remaining index. */
                ki = index;
            } else {
                int j;
                for (j = 0; j <= ne; j++) {
                    if (index <= n->child_counts[j])
                        break;
                    index -= n->child_counts[j] + 1;
                }
                if (j > ne)
                    return nullptr;
                ki = j;
            }
        } else {
            int j;
            for (j = 0; j < ne; j++) {
                int c = t->compare(e, n->elems[j]);
                if (c == 0)
                    return n->elems[j];
                if (c < 0)
                    break;
            }
            ki = j;
        }
        if (!n->children[ki])
            break;
        n = n->children[ki];
    }

    add234_insert(nullptr, e, nullptr, &t->root, n, ki);
    return e;
}

void *add234(tree234 *t, void *e)
{
    if (!t->compare)
        return nullptr;
    return add234_internal(t, e, -1);
}

void *addpos234(tree234 *t, void *e, int index)
{
    if (index < 0 || t->compare || index > count234(t))
        return nullptr;
    return add234_internal(t, e, index);
}

void *index234(tree234 *t, int index)
{
    if (!t->root || index < 0 || index >= countnode234(t->root))
        return nullptr;

    node234 *n = t->root;
    while (n) {
        if (index < n->child_counts[0]) {
            n = n->children[0];
        } else if (index -= n->child_counts[0] + 1, index < 0) {
            return n->elems[0];
        } else if (index < n->child_counts[1]) {
            n = n->children[1];
        } else if (index -= n->child_counts[1] + 1, index < 0) {
            return n->elems[1];
        } else if (index < n->child_counts[2]) {
            n = n->children[2];
        } else if (index -= n->child_counts[2] + 1, index < 0) {
            return n->elems[2];
        } else {
            n = n->children[3];
        }
    }
    return nullptr; /* not reached when the counts are exact */
}

void *findrelpos234(tree234 *t, void *e, cmpfn234 cmp, int relation, int *index)
{
    if (!t->root)
        return nullptr;
    if (!cmp)
        cmp = t->compare;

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
            if (n->children[kcount])
                idx += n->child_counts[kcount];
            if (c == 0) {
                ecount = kcount;
                break;
            }
            idx++;
        }
        if (ecount >= 0)
            break;
        if (n->children[kcount])
            n = n->children[kcount];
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
            if (index < n->child_counts[j]) {
                break;
            }
            index -= n->child_counts[j];
            if (j < ne && index == 0) {
                *slot = j;
                return n;
            }
            index--;
        }
        assert(j <= ne);
        n = n->children[j];
    }
    return nullptr;
}

/* Gives child ki of n a second element before the descent enters it:
 * from the left sibling, else from the right one, else by merging with a
 * sibling (the left one when there is one). Returns the node to descend
 * into and adjusts the index relative to it. */
static node234 *fix_child(tree234 *t, node234 *n, int ki, int *index)
{
    node234 *sub = n->children[ki];
    if (sub->elems[1])
        return sub;

    if (ki > 0 && n->children[ki - 1]->elems[1]) {
        node234 *sib = n->children[ki - 1];
        int lastel = nelems(sib) - 1;
        sub->children[2] = sub->children[1];
        sub->child_counts[2] = sub->child_counts[1];
        sub->elems[1] = sub->elems[0];
        sub->children[1] = sub->children[0];
        sub->child_counts[1] = sub->child_counts[0];
        sub->elems[0] = n->elems[ki - 1];
        sub->children[0] = sib->children[lastel + 1];
        sub->child_counts[0] = sib->child_counts[lastel + 1];
        if (sub->children[0])
            sub->children[0]->parent = sub;
        n->elems[ki - 1] = sib->elems[lastel];
        sib->children[lastel + 1] = nullptr;
        sib->child_counts[lastel + 1] = 0;
        sib->elems[lastel] = nullptr;
        n->child_counts[ki] = countnode234(sub);
        n->child_counts[ki - 1] = countnode234(sib);
        *index += sub->child_counts[0] + 1;
        return sub;
    }

    int ne = nelems(n);
    if (ki < ne && n->children[ki + 1]->elems[1]) {
        node234 *sib = n->children[ki + 1];
        sub->elems[1] = n->elems[ki];
        sub->children[2] = sib->children[0];
        sub->child_counts[2] = sib->child_counts[0];
        if (sub->children[2])
            sub->children[2]->parent = sub;
        n->elems[ki] = sib->elems[0];
        int sne = nelems(sib), j;
        sib->children[0] = sib->children[1];
        sib->child_counts[0] = sib->child_counts[1];
        for (j = 0; j < sne - 1; j++) {
            sib->elems[j] = sib->elems[j + 1];
            sib->children[j + 1] = sib->children[j + 2];
            sib->child_counts[j + 1] = sib->child_counts[j + 2];
        }
        sib->elems[sne - 1] = nullptr;
        sib->children[sne] = nullptr;
        sib->child_counts[sne] = 0;
        n->child_counts[ki] = countnode234(sub);
        n->child_counts[ki + 1] = countnode234(sib);
        return sub;
    }

    /* Merge: a + separator + b, where a is left of b. */
    node234 *a, *b;
    int sep;
    if (ki > 0) {
        a = n->children[ki - 1];
        b = sub;
        sep = ki - 1;
        *index += a->child_counts[0] + a->child_counts[1] + 2;
    } else {
        a = sub;
        b = n->children[ki + 1];
        sep = ki;
    }
    /* Both a and b hold exactly one element here. */
    a->elems[1] = n->elems[sep];
    a->elems[2] = b->elems[0];
    a->children[2] = b->children[0];
    a->child_counts[2] = b->child_counts[0];
    a->children[3] = b->children[1];
    a->child_counts[3] = b->child_counts[1];
    if (a->children[2])
        a->children[2]->parent = a;
    if (a->children[3])
        a->children[3]->parent = a;
    sfree(b);
    for (int j = sep; j < ne - 1; j++) {
        n->elems[j] = n->elems[j + 1];
        n->children[j + 1] = n->children[j + 2];
        n->child_counts[j + 1] = n->child_counts[j + 2];
    }
    n->elems[ne - 1] = nullptr;
    n->children[ne] = nullptr;
    n->child_counts[ne] = 0;
    n->child_counts[sep] = countnode234(a);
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
    while (n->children[0]) {
        int ne = nelems(n), ki;
        for (ki = 0; ki < ne; ki++) {
            if (index < n->child_counts[ki])
                break;
            index -= n->child_counts[ki] + 1;
        }
        assert(index >= 0 && index < n->child_counts[ki]);
        node234 *sub = fix_child(t, n, ki, &index);
        /* fix_child may have replaced n (root merge); find the child's
         * slot in its parent again and account for the pending removal. */
        node234 *p = sub->parent;
        if (p) {
            int c;
            for (c = 0; p->children[c] != sub; c++)
                ;
            p->child_counts[c]--;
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

    int slot = 0;
    node234 *n = locate(t, index, &slot);
    void *e = n->elems[slot];
    if (!n->children[0])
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
    if (!t->compare || !findrelpos234(t, e, nullptr, REL234_EQ, &index))
        return nullptr;
    return delpos234(t, index);
}

/* ---------------------------------------------------------------------- */
/* Copying, splitting and joining, built from the operations above.        */

tree234 *copytree234(tree234 *t, copyfn234 copyfn, void *copyfnstate)
{
    tree234 *ret = newtree234(t->compare);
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
    tree234 *ret = newtree234(t->compare);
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

/* A join into a sorted tree must keep its order: every element of t2
 * after every element of t1. */
static bool join_in_order(tree234 *t1, tree234 *t2, cmpfn234 cmp)
{
    if (!cmp || !t1->root || !t2->root)
        return true;
    return cmp(index234(t1, count234(t1) - 1), index234(t2, 0)) < 0;
}

tree234 *join234(tree234 *t1, tree234 *t2)
{
    /* Appends t2's elements to t1 and frees t2's handle. Trees that would
     * join out of order are left alone and null is returned. */
    if (!join_in_order(t1, t2, t1->compare))
        return nullptr;
    while (count234(t2) > 0)
        add234_internal(t1, delpos234(t2, 0), count234(t1));
    freetree234(t2);
    return t1;
}

tree234 *join234r(tree234 *t1, tree234 *t2)
{
    /* Prepends t1's elements to t2 and frees t1's handle; null, with
     * nothing changed, when they would join out of order. */
    if (!join_in_order(t1, t2, t2->compare))
        return nullptr;
    int n = count234(t1);
    for (int i = n - 1; i >= 0; i--)
        add234_internal(t2, delpos234(t1, i), 0);
    freetree234(t1);
    return t2;
}

/* ---------------------------------------------------------------------- */
/* Self-check.                                                            */

/* Checks the subtree under n and returns its element count, or -1. Walks
 * it in order, comparing each element with the one before. */
static int check_node(tree234 *t, node234 *n, node234 *parent, int depth,
                      int *leafdepth, void **last)
{
    if (n->parent != parent)
        return -1;
    int ne = nelems(n);
    if (ne < 1)
        return -1;
    for (int i = 0; i < 3; i++)
        if (!n->elems[i] != (i >= ne))
            return -1;
    bool leaf = !n->children[0];
    for (int i = 0; i < 4; i++) {
        bool want = !leaf && i <= ne;
        if (!!n->children[i] != want)
            return -1;
        if (!n->children[i] && n->child_counts[i] != 0)
            return -1;
    }
    if (leaf) {
        if (*leafdepth < 0)
            *leafdepth = depth;
        else if (*leafdepth != depth)
            return -1;
    }

    int total = 0;
    for (int i = 0; i <= ne; i++) {
        if (n->children[i]) {
            int c = check_node(t, n->children[i], n, depth + 1, leafdepth, last);
            if (c < 0 || c != n->child_counts[i])
                return -1;
            total += c;
        }
        if (i < ne) {
            if (t->compare && *last && t->compare(*last, n->elems[i]) >= 0)
                return -1;
            *last = n->elems[i];
            total++;
        }
    }
    return total;
}

bool tree234_check_invariants(tree234 *t)
{
    if (!t->root)
        return true;
    int leafdepth = -1;
    void *last = nullptr;
    int c = check_node(t, t->root, nullptr, 0, &leafdepth, &last);
    return c >= 0 && c == count234(t);
}
